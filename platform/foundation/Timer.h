#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace kit {

// The state a main-loop backend and the Timer handles share for one scheduled timer.
struct TimerState {
    std::atomic<bool> active{true};
    std::mutex mutex;
    // Set by the backend: lets go of what it scheduled as soon as the timer is cancelled.
    std::function<void()> release;

    void finish();
};

// A handle to a timer on the main queue. Copies share the timer. Cancelling is safe from any thread;
// once cancel() has returned, the timer never fires again. Dropping every handle does not cancel it:
// a repeating timer runs until it is cancelled, as on the phone.
class Timer {
public:
    Timer() = default;
    explicit Timer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}

    void cancel();
    // Scheduled and not yet cancelled; a one-shot timer stops being valid once it has fired.
    bool isValid() const;

private:
    std::shared_ptr<TimerState> state_;
};

}  // namespace kit
