/*
 * Carries one answer from native code back to the script, under the callback id the promise was
 * made with. Resolving, rejecting and destruction all turn on one atomic flag, so the bridge is
 * asked to settle the promise at most once. The bridge is held weakly: an answer that comes after
 * it has gone still marks the promise settled, but goes nowhere.
 */
#include "platform/script/ScriptPromise.h"

#include "platform/foundation/Log.h"
#include "platform/script/ScriptBridge.h"

namespace kit {

std::shared_ptr<ScriptPromise> ScriptPromise::create(std::weak_ptr<ScriptBridge> bridge, uint64_t callbackId,
                                                     std::string label)
{
    return std::shared_ptr<ScriptPromise>(new ScriptPromise(std::move(bridge), callbackId, std::move(label)));
}

ScriptPromise::ScriptPromise(std::weak_ptr<ScriptBridge> bridge, uint64_t callbackId, std::string label)
    : bridge_(std::move(bridge))
    , callbackId_(callbackId)
    , label_(std::move(label))
{
}

ScriptPromise::~ScriptPromise()
{
    // A plain load is enough: the last holder has let go, so no other thread can still be
    // settling.
    if (settled_.load())
        return;
    log::warn("{}: the native side let go of its promise without settling it; rejecting it", label_);
    if (auto bridge = bridge_.lock())
        bridge->settlePromise(callbackId_, false, Value{{"code", "E_NO_ANSWER"}, {"message", label_ + " gave no answer"}});
}

bool ScriptPromise::claim(const char* how)
{
    // The exchange sets the flag and returns its old value in one step, so of two racing callers
    // just one sees false and delivers.
    if (!settled_.exchange(true))
        return true;
    log::debug("{}: {} after the promise was settled is ignored", label_, how);
    return false;
}

void ScriptPromise::resolve(Value result)
{
    if (!claim("resolve"))
        return;
    if (auto bridge = bridge_.lock())
        bridge->settlePromise(callbackId_, true, std::move(result));
}

void ScriptPromise::reject(std::string code, std::string message)
{
    if (!claim("reject"))
        return;
    if (auto bridge = bridge_.lock())
        bridge->settlePromise(callbackId_, false, Value{{"code", std::move(code)}, {"message", std::move(message)}});
}

ScriptResolve ScriptPromise::resolver(const std::shared_ptr<ScriptPromise>& promise)
{
    return [promise](Value result) { promise->resolve(std::move(result)); };
}

ScriptReject ScriptPromise::rejecter(const std::shared_ptr<ScriptPromise>& promise)
{
    return [promise](std::string code, std::string message) { promise->reject(std::move(code), std::move(message)); };
}

}  // namespace kit
