#pragma once

#include <string>
#include <vector>

namespace kit {

// One method a script module exports: the name the script calls it by (empty: the first part of the
// signature's selector-style name), the signature text, and whether the call waits for its answer.
//
// The signature reads like a selector with typed parameters:
//   "iOSToast:(NSString *)message"
//   "pushGameDetailPage:(NSString *)params resolve:(ScriptResolve)resolve reject:(ScriptReject)reject"
//   "clearCache"
// Each ':' outside parentheses is one parameter. A method whose last two parameters are typed
// ScriptResolve and ScriptReject is promise-style: the script gets a Promise, and the module gets
// resolve and reject callables after the other arguments. Parameters typed as callbacks
// (RCTResponseSenderBlock, RCTResponseErrorBlock, ScriptCallback) come last, before a promise's
// pair: the script passes functions there, and the module gets callables (ScriptCall::callbacks).
struct ScriptMethod {
    std::string jsName;
    std::string signature;
    bool isSynchronous = false;

    // Empty when neither the name nor the signature gives one.
    std::string scriptName() const;
    // The parameters the script passes as values: callbacks, resolve and reject are not counted.
    size_t argumentCount() const;
    // The callback parameters.
    size_t callbackCount() const;
    bool isPromise() const;

    // The parameter types as written between the parentheses, in order; empty for an untyped one.
    std::vector<std::string> parameterTypes() const;
};

}  // namespace kit
