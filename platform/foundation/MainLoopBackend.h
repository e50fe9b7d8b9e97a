#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Task.h"
#include "platform/foundation/Timer.h"

namespace kit {

// What MainQueue runs on: GLib's default main context in the app, a manual loop and clock in tests.
class MainLoopBackend {
public:
    virtual ~MainLoopBackend() = default;

    // Any thread. Tasks run on the main thread in the order they were posted.
    virtual void post(Task task) = 0;
    // Any thread. Fires task after `seconds` (again every `seconds` when repeating) while the timer
    // is active; the backend sets timer->release if it can free the scheduled work early.
    virtual void schedule(std::shared_ptr<TimerState> timer, double seconds, bool repeats, Task task) = 0;
    // Main thread. Runs the loop until done() holds or timeoutSeconds have passed; true when done.
    virtual bool runUntil(const std::function<bool()>& done, double timeoutSeconds) = 0;
    // The loop's clock, in seconds; only differences mean anything.
    virtual double now() const = 0;
};

}  // namespace kit
