#include "platform/script/ScriptEventEmitter.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/script/ScriptBridge.h"

namespace kit {

ScriptEventEmitter::ScriptEventEmitter()
{
    exportMethod({"", "addListener:(NSString *)eventName", false}, [this](const ScriptCall&) { addListener(); });
    exportMethod({"", "removeListeners:(double)count", false}, [this](const ScriptCall& call) {
        const Value& count = call.argument(0);
        if (!count.is_number()) {
            log::warn("removeListeners: expected a number of listeners, got {}", toJSON(count));
            return;
        }
        removeListeners(count.get<double>());
    });
}

void ScriptEventEmitter::sendEventWithName(const std::string& name, std::optional<Value> body)
{
    const auto supported = supportedEvents();
    if (std::find(supported.begin(), supported.end(), name) == supported.end()) {
        log::error("Event \"{}\" is not a supported event of this module (supported: {}); dropped", name,
                   toJSON(Value(supported)));
        return;
    }
    auto target = bridge();
    if (!target) {
        log::warn("Event \"{}\" has no script bridge to go to; dropped", name);
        return;
    }
    // Observers get the body by reference, so they must be told before the next line moves it
    // away.
    sentEvents().notify(name, body);
    target->enqueueEvent(name, std::move(body));
}

ObserverSlot<const std::string&, const std::optional<Value>&>& ScriptEventEmitter::sentEvents()
{
    static ObserverSlot<const std::string&, const std::optional<Value>&> slot;
    return slot;
}

int ScriptEventEmitter::listenerCount() const
{
    std::lock_guard lock(mutex_);
    return listeners_;
}

void ScriptEventEmitter::addListener()
{
    bool first;
    {
        std::lock_guard lock(mutex_);
        first = listeners_++ == 0;
    }
    if (first)
        startObserving();
}

void ScriptEventEmitter::removeListeners(double count)
{
    // Written as a negation so that NaN, which fails every comparison, is refused along with
    // negative counts.
    if (!(count >= 0) || std::isinf(count)) {
        log::warn("removeListeners: {} is not a number of listeners", count);
        return;
    }
    bool last;
    {
        std::lock_guard lock(mutex_);
        // The count stops at 0: with 2 listeners, removing 5 leaves 0 and stops observing, and a
        // further removal finds before at 0 and calls nothing.
        const int before = listeners_;
        listeners_ = std::max(0, listeners_ - static_cast<int>(count));
        last = before > 0 && listeners_ == 0;
    }
    if (last)
        stopObserving();
}

}  // namespace kit
