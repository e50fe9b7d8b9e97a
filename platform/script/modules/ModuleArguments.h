#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/script/ScriptCall.h"

namespace kit::moduleArguments {

// The checks the core modules make on what the script passed them. Each gives none, after one log
// line naming the method (`label`, "Module.method"), the argument and what arrived, when the argument
// is not of the kind the method expects.

std::optional<double> number(const ScriptCall& call, size_t index, std::string_view label, std::string_view what);
std::optional<std::string> text(const ScriptCall& call, size_t index, std::string_view label, std::string_view what);
std::optional<bool> boolean(const ScriptCall& call, size_t index, std::string_view label, std::string_view what);
const Value* object(const ScriptCall& call, size_t index, std::string_view label, std::string_view what);

// The first 200 bytes of a value's JSON, for log lines.
std::string shown(const Value& value);

}  // namespace kit::moduleArguments
