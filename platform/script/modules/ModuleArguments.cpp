#include "platform/script/modules/ModuleArguments.h"

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/Utf8Prefix.h"

namespace kit::moduleArguments {
namespace {

void refuse(std::string_view label, std::string_view what, std::string_view expected, const Value& value)
{
    log::error("{}: expected {} as {}, got {}; the call is ignored", label, expected, what, shown(value));
}

}  // namespace

std::string shown(const Value& value)
{
    return utf8Shortened(toJSON(value), 200);
}

std::optional<double> number(const ScriptCall& call, size_t index, std::string_view label, std::string_view what)
{
    const Value& value = call.argument(index);
    if (!value.is_number() || !std::isfinite(value.get<double>())) {
        refuse(label, what, "a number", value);
        return std::nullopt;
    }
    return value.get<double>();
}

std::optional<std::string> text(const ScriptCall& call, size_t index, std::string_view label, std::string_view what)
{
    const Value& value = call.argument(index);
    if (!value.is_string()) {
        refuse(label, what, "a text", value);
        return std::nullopt;
    }
    return value.get<std::string>();
}

std::optional<bool> boolean(const ScriptCall& call, size_t index, std::string_view label, std::string_view what)
{
    const Value& value = call.argument(index);
    if (!value.is_boolean()) {
        refuse(label, what, "true or false", value);
        return std::nullopt;
    }
    return value.get<bool>();
}

const Value* object(const ScriptCall& call, size_t index, std::string_view label, std::string_view what)
{
    const Value& value = call.argument(index);
    if (!value.is_object()) {
        refuse(label, what, "an object", value);
        return nullptr;
    }
    return &value;
}

}  // namespace kit::moduleArguments
