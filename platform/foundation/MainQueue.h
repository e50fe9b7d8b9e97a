#pragma once

#include <functional>
#include <limits>
#include <memory>

#include "platform/foundation/MainLoopBackend.h"
#include "platform/foundation/Task.h"
#include "platform/foundation/Timer.h"

namespace kit {

// The main thread's queue: all UI, web view delegate calls, timers and animations run here. It is
// GLib's default main context, which GTK and WebKit share; tests put a manual loop and clock in its
// place (kit::testing::ManualMainLoop).
class MainQueue {
public:
    static constexpr double forever = std::numeric_limits<double>::infinity();

    // Any thread; the task runs later on the main thread, in posting order.
    static void async(Task task);
    // From another thread, waits until the task has run on the main thread. On the main thread it
    // runs the task at once instead of waiting for itself.
    static void sync(const Task& task);
    // Any thread; fires once after `seconds` on the main thread, unless cancelled first.
    static Timer after(double seconds, Task task);
    // Any thread; fires every `seconds` on the main thread until cancelled.
    static Timer every(double seconds, Task task);
    // Main thread; runs a nested loop until done() holds (true) or the time-out passes (false).
    // done() is checked after each dispatch, so work on other threads reports back through async().
    static bool runUntil(const std::function<bool()>& done, double timeoutSeconds = forever);
    // Main thread; runs `work` on a thread of its own and keeps the main loop serving until it has
    // returned, so work that waits for the main queue (stopping a thread whose tasks do) cannot hang.
    static void runUntilDone(const Task& work);

    static bool isMainThread();
    // Seconds on the main loop's clock (the manual clock in tests).
    static double now();

    // Tests only: run the main queue on another backend; nullptr goes back to GLib's.
    static void useBackend(std::shared_ptr<MainLoopBackend> backend);
    static std::shared_ptr<MainLoopBackend> backend();
};

}  // namespace kit
