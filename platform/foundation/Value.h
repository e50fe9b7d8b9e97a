#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace kit {

// The JSON value type of the whole app. Where a text must tell a missing value from a null, the
// missing value is a std::optional<Value> that holds nothing.
using Value = nlohmann::json;

// Never throws: a text that is not JSON gives the parser's error message.
Result<Value> parseJSON(std::string_view text);

// Compact JSON text; invalid UTF-8 in strings is replaced rather than thrown over.
std::string toJSON(const Value& value);

}  // namespace kit
