#pragma once

#include <string>
#include <string_view>


// The game parameters' text as a log line may show it: every "memberToken" value masked (its first and
// last two characters kept), at any depth of JSON parameters, and in text that is not JSON at all, where
// the value after each "memberToken" is masked as far as it reaches.
std::string loggableGameParameters(std::string_view text);
