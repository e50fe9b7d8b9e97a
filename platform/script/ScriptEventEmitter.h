#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/foundation/ObserverSlot.h"
#include "platform/script/ScriptModule.h"

namespace kit {

class ScriptBridge;

// A script module that sends events to the script, where `new NativeEventEmitter(NativeModules.X)`
// listens for them, through the bridge the module was given (ScriptModule::setBridge). sendEventWithName() may be called from any thread: events reach the script thread in
// the order they were sent. The script's first listener and its last removal arrive as
// startObserving() and stopObserving(), on the module queue.
class ScriptEventEmitter : public ScriptModule {
public:
    // The names sendEventWithName() accepts.
    virtual std::vector<std::string> supportedEvents() const = 0;
    // Any thread. An unsupported name, or no bridge to send through, is logged and the event dropped.
    // Without a body the listener is called with no argument.
    void sendEventWithName(const std::string& name, std::optional<Value> body = std::nullopt);

    virtual void startObserving() {}
    virtual void stopObserving() {}

    // How many script listeners are registered through this module.
    int listenerCount() const;

    // Told of every event any module sends on to its bridge (name and body), on the sending thread.
    static ObserverSlot<const std::string&, const std::optional<Value>&>& sentEvents();

protected:
    // Exports addListener and removeListeners, which NativeEventEmitter calls.
    ScriptEventEmitter();

private:
    void addListener();
    void removeListeners(double count);

    mutable std::mutex mutex_;
    int listeners_ = 0;
};

}  // namespace kit
