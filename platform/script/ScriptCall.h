#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace kit {

// Settles a promise-style call with its result. Any thread; copies share one promise, which settles
// once: a later resolve or reject is ignored.
using ScriptResolve = std::function<void(Value result)>;
// Settles a promise-style call as failed; the script sees an Error with `code` and `message`.
using ScriptReject = std::function<void(std::string code, std::string message)>;

// Calls a script function the script passed to a native method, with these arguments (an array).
// Any thread; the script's bridge lets a function be called once, so later calls are dropped.
using ScriptCallback = std::function<void(Value arguments)>;

// One call of an exported method, as the module receives it on the module queue. The arguments are
// what the script passed, as JSON values (text, dictionary, array, number, Boolean or null; undefined
// arrives as null), exactly as many as the method's signature names: missing ones are null.
struct ScriptCall {
    std::vector<Value> arguments;
    // Set for promise-style and synchronous methods only. A synchronous method's result is the value
    // given to resolve before invoke returns.
    ScriptResolve resolve;
    ScriptReject reject;
    // One per callback parameter of the signature, in order; one the script left out does nothing.
    std::vector<ScriptCallback> callbacks = {};

    // The arguments as the bundle sends them, the JSON text of an array, fitted to the `expected` count
    // a method's signature names: extra ones are dropped and missing ones are null, and text that is no
    // JSON array gives nulls only. `label` names the command in the log lines that say so.
    static std::vector<Value> argumentsFromJSON(const std::string& json, size_t expected, const std::string& label);
    // The same fitting for arguments that arrived as values.
    static std::vector<Value> fitArguments(std::vector<Value> arguments, size_t expected, const std::string& label);

    // Does nothing past the end.
    void callback(size_t index, Value arguments) const
    {
        if (index < callbacks.size() && callbacks[index])
            callbacks[index](std::move(arguments));
    }
    // Null past the end.
    const Value& argument(size_t index) const
    {
        static const Value none;
        return index < arguments.size() ? arguments[index] : none;
    }
};

}  // namespace kit
