/*
 * Keeps posted tasks and timers in two lists under one mutex and runs them on the thread that
 * calls runUntilIdle, advance or runUntil. Each task is picked under the lock but called after it
 * is released, so a task may itself post or schedule more work. Time is clock_ alone, which moves
 * to a timer's due time as it fires and then to the end of the advance.
 */
#include "platform/testing/ManualMainLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/foundation/MainQueue.h"

namespace kit::testing {

std::shared_ptr<ManualMainLoop> ManualMainLoop::install()
{
    auto loop = std::make_shared<ManualMainLoop>();
    MainQueue::useBackend(loop);
    return loop;
}

void ManualMainLoop::uninstall()
{
    // A backend of another type is replaced without having its timers cancelled.
    if (auto installed = std::dynamic_pointer_cast<ManualMainLoop>(MainQueue::backend()))
        installed->cancelTimers();
    MainQueue::useBackend(nullptr);
}

ManualMainLoop::~ManualMainLoop()
{
    cancelTimers();
}

void ManualMainLoop::cancelTimers()
{
    // The timers are taken out under the lock and finished after it, so whatever finish() sets off
    // can use the loop without a deadlock.
    std::vector<Scheduled> timers;
    {
        std::lock_guard lock(mutex_);
        timers.swap(timers_);
    }
    for (auto& timer : timers)
        timer.state->finish();
}

void ManualMainLoop::post(Task task)
{
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
}

void ManualMainLoop::schedule(std::shared_ptr<TimerState> timer, double seconds, bool repeats, Task task)
{
    std::lock_guard lock(mutex_);
    // A repeating timer needs a step, or advancing the clock would never end.
    const double interval = repeats ? std::max(seconds, 1e-6) : std::max(seconds, 0.0);
    timers_.push_back({clock_ + interval, nextOrder_++, interval, repeats, std::move(timer),
                       std::make_shared<Task>(std::move(task))});
}

double ManualMainLoop::now() const
{
    std::lock_guard lock(mutex_);
    return clock_;
}

size_t ManualMainLoop::pendingTimers()
{
    std::lock_guard lock(mutex_);
    return std::count_if(timers_.begin(), timers_.end(), [](const Scheduled& t) { return t.state->active.load(); });
}

bool ManualMainLoop::runPostedTasks()
{
    bool ran = false;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty())
                return ran;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ran = true;
    }
}

// Fires the earliest active timer due by `limit`, and says whether there was one. With a timer
// repeating every 0.4 s, advance(1) from 0 fires it at 0.4 and 0.8; the next is due at 1.2, so the
// clock ends at 1.
bool ManualMainLoop::fireOneTimerDueBy(double limit)
{
    std::shared_ptr<Task> task;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(timers_, [](const Scheduled& t) { return !t.state->active.load(); });
        auto next = std::min_element(timers_.begin(), timers_.end(), [](const Scheduled& a, const Scheduled& b) {
            return a.due < b.due || (a.due == b.due && a.order < b.order);
        });
        if (next == timers_.end() || next->due > limit)
            return false;
        clock_ = std::max(clock_, next->due);
        task = next->task;
        if (next->repeats) {
            // The next turn counts from the due time, and the fresh order number puts it behind
            // timers already waiting for that same moment.
            next->due += next->interval;
            next->order = nextOrder_++;
        } else {
            next->state->finish();
            timers_.erase(next);
        }
    }
    (*task)();
    return true;
}

void ManualMainLoop::runUntilIdle()
{
    for (;;) {
        const bool ranTasks = runPostedTasks();
        const bool firedTimer = fireOneTimerDueBy(now());
        if (!ranTasks && !firedTimer)
            return;
    }
}

void ManualMainLoop::advance(double seconds)
{
    const double target = now() + seconds;
    // Tasks already posted run before the clock moves, so the timers they schedule count from the
    // old time.
    runPostedTasks();
    while (fireOneTimerDueBy(target))
        runPostedTasks();
    {
        std::lock_guard lock(mutex_);
        clock_ = std::max(clock_, target);
    }
    runUntilIdle();
}

bool ManualMainLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    using Clock = std::chrono::steady_clock;
    // An infinite timeout has no clock duration to convert to, so it waits without a deadline.
    const bool bounded = std::isfinite(timeoutSeconds);
    const auto deadline = bounded
        ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds))
        : Clock::time_point();
    for (;;) {
        runUntilIdle();
        if (done())
            return true;
        // Only post() wakes this wait, so a thread that makes done() true must also post a task to
        // have it checked before the deadline.
        std::unique_lock lock(mutex_);
        const auto hasTasks = [this] { return !tasks_.empty(); };
        if (!bounded)
            posted_.wait(lock, hasTasks);
        else if (!posted_.wait_until(lock, deadline, hasTasks))
            return done();
    }
}

}  // namespace kit::testing
