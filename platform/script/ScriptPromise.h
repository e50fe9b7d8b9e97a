#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/script/ScriptCall.h"

namespace kit {

class ScriptBridge;

// The native half of one promise the script is waiting on. Shared by the resolve and reject
// callables handed to the module; settles once, from any thread, and the bridge delivers the outcome
// on the script thread. A promise every holder lets go of unsettled is rejected then, so that the
// script never waits for an answer that cannot come.
class ScriptPromise {
public:
    static std::shared_ptr<ScriptPromise> create(std::weak_ptr<ScriptBridge> bridge, uint64_t callbackId,
                                                 std::string label);
    ~ScriptPromise();
    ScriptPromise(const ScriptPromise&) = delete;
    ScriptPromise& operator=(const ScriptPromise&) = delete;

    void resolve(Value result);
    void reject(std::string code, std::string message);
    bool isSettled() const { return settled_.load(); }

    // Callables that keep this promise alive.
    static ScriptResolve resolver(const std::shared_ptr<ScriptPromise>& promise);
    static ScriptReject rejecter(const std::shared_ptr<ScriptPromise>& promise);

private:
    ScriptPromise(std::weak_ptr<ScriptBridge> bridge, uint64_t callbackId, std::string label);
    bool claim(const char* how);

    std::weak_ptr<ScriptBridge> bridge_;
    const uint64_t callbackId_;
    const std::string label_;
    std::atomic<bool> settled_{false};
};

}  // namespace kit
