#include "platform/script/ScriptCall.h"

#include "platform/foundation/Log.h"

namespace kit {

std::vector<Value> ScriptCall::argumentsFromJSON(const std::string& json, size_t expected, const std::string& label)
{
    std::vector<Value> arguments;
    auto parsed = parseJSON(json);
    if (!parsed || !parsed.value().is_array())
        log::error("{}: the script's arguments are not a JSON array: {}", label, json.substr(0, 200));
    else
        arguments = std::move(parsed.value()).get<std::vector<Value>>();
    return fitArguments(std::move(arguments), expected, label);
}

std::vector<Value> ScriptCall::fitArguments(std::vector<Value> arguments, size_t expected, const std::string& label)
{
    if (arguments.size() > expected)
        log::warn("{}: called with {} arguments, takes {}; the extra ones are dropped", label, arguments.size(),
                  expected);
    arguments.resize(expected);
    return arguments;
}

}  // namespace kit
