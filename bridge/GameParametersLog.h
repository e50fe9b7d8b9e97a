#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// The game parameters as a log line may show them: every "memberToken" value masked (its first and last
// two characters kept), and every address without user information, query values or fragment. Parsed
// parameters are masked at any depth.
std::string loggableGameParameters(const kit::Value& parsed);
// Text that is not JSON at all: the value after each "memberToken" is masked as far as it reaches, and
// each "scheme://" address as far as it reaches.
std::string loggableGameParametersText(std::string_view unparsed);
