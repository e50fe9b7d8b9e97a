#pragma once

#include <glib.h>

#include <map>
#include <memory>

#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.Timing: the native half of React Native's setTimeout, setInterval and
// requestIdleCallback (JSTimers). Each timer is a GLib timeout on the script thread's own main
// context; when it comes due the script hears JSTimers.callTimers([id]), and a repeating one comes
// due again every `duration` milliseconds until deleteTimer. While the script asks for idle events,
// JSTimers.callIdleCallbacks(now in epoch milliseconds) follows each frame's worth of time. Made per
// bridge; every method runs on the script thread, which owns the timers; the bridge's going away
// takes the timers with the thread's context.
class TimingModule : public ScriptModule, public std::enable_shared_from_this<TimingModule> {
public:
    static std::shared_ptr<TimingModule> create();
    ~TimingModule() override;
    MethodQueue methodQueue() const override { return MethodQueue::script; }

    // Script thread. How many timers are waiting to fire.
    size_t pendingTimers() const { return timers_.size(); }

private:
    struct Firing;
    struct Timer {
        GSource* source;
        bool repeats;
    };
    TimingModule();

    void createTimer(double id, double duration, bool repeats);
    void deleteTimer(double id);
    void setSendIdleEvents(bool send);
    // From a timer's source: false ends the source.
    bool fire(double id);
    void sendIdleEvent();
    static GSource* attach(unsigned milliseconds, std::shared_ptr<Firing> firing);

    std::map<double, Timer> timers_;
    GSource* idle_ = nullptr;
};

}  // namespace kit
