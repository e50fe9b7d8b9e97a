#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/MainLoopBackend.h"

namespace kit::testing {

// A main loop for unit tests: nothing runs until the test says so, and time moves only when the test
// advances the clock, so tests never sleep. Install it in a fixture's set-up and uninstall it in its
// tear-down; while installed, MainQueue runs on it.
class ManualMainLoop final : public MainLoopBackend {
public:
    static std::shared_ptr<ManualMainLoop> install();
    ManualMainLoop() = default;
    // Its timers are cancelled: a loop nobody runs never fires them, and their holders must know.
    static void uninstall();
    ~ManualMainLoop() override;

    // Runs posted tasks, the tasks they post, and timers due at the current time, until none is left.
    void runUntilIdle();
    // Moves the clock forward, firing due timers in the order they fall due, with the tasks they
    // post run between them.
    void advance(double seconds);
    // Active timers still waiting to fire.
    size_t pendingTimers();

    void post(Task task) override;
    void schedule(std::shared_ptr<TimerState> timer, double seconds, bool repeats, Task task) override;
    // Runs what is posted, waiting in real time for work from other threads; never moves the clock.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds) override;
    double now() const override;

private:
    struct Scheduled {
        double due;
        uint64_t order;
        double interval;
        bool repeats;
        std::shared_ptr<TimerState> state;
        std::shared_ptr<Task> task;
    };

    bool runPostedTasks();
    void cancelTimers();
    bool fireOneTimerDueBy(double limit);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Task> tasks_;
    std::vector<Scheduled> timers_;
    double clock_ = 0;
    uint64_t nextOrder_ = 0;
};

}  // namespace kit::testing
