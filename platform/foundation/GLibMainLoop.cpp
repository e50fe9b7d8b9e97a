/*
 * Runs tasks and timers on GLib's default main context. Posted tasks gather in one queue, which an
 * idle source drains and which is armed again when a task arrives after it ran dry. Each timer is
 * a source of its own, tied to a TimerState whose release destroys it. runUntil() iterates the
 * same context, so tasks and timers go on while it waits. mutex_ guards the queue and the armed
 * flag and is not held while a task runs.
 */
#include "platform/foundation/GLibMainLoop.h"

#include <glib.h>

#include <cmath>
#include <deque>
#include <mutex>

#include "platform/foundation/Unique.h"

namespace kit {
namespace {

using SourcePtr = Unique<GSource, g_source_unref>;

unsigned toMilliseconds(double seconds)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(seconds > 0))
        return 0;
    // Rounding up keeps a timer from firing early: 0.0004 s becomes 1 ms, not 0. The cap keeps
    // huge or infinite values within a 32-bit unsigned, as converting a double out of range is
    // undefined.
    return static_cast<unsigned>(std::min(std::ceil(seconds * 1000.0), 4.0e9));
}

struct ScheduledTimer {
    std::shared_ptr<TimerState> state;
    bool repeats;
    Task task;
};

gboolean fireTimer(gpointer data)
{
    auto* timer = static_cast<ScheduledTimer*>(data);
    if (!timer->state->active.load())
        return G_SOURCE_REMOVE;
    if (!timer->repeats)
        timer->state->finish();
    timer->task();
    // The task may have ended its own repeating timer, so active is read again after it.
    return timer->repeats && timer->state->active.load() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

class GLibMainLoop final : public MainLoopBackend, public std::enable_shared_from_this<GLibMainLoop> {
public:
    void post(Task task) override
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        // An armed source is already attached and will find this task in the queue.
        if (armed_)
            return;
        armed_ = true;
        SourcePtr source(g_idle_source_new());
        // Idle sources start at a lower priority than timers and would wait behind them; this puts
        // both on one level.
        g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
        // A task may run a nested loop that waits for later tasks, so the source must dispatch again
        // inside its own dispatch.
        g_source_set_can_recurse(source.get(), TRUE);
        // The source holds the loop weakly, so a pending drain does not keep it alive.
        // weak_from_this() needs the loop to be owned by a shared_ptr, as makeGLibMainLoop()
        // arranges.
        g_source_set_callback(source.get(), &GLibMainLoop::drain, new std::weak_ptr<GLibMainLoop>(weak_from_this()),
                              [](gpointer data) { delete static_cast<std::weak_ptr<GLibMainLoop>*>(data); });
        g_source_attach(source.get(), nullptr);
    }

    void schedule(std::shared_ptr<TimerState> state, double seconds, bool repeats, Task task) override
    {
        SourcePtr source(g_timeout_source_new(toMilliseconds(seconds)));
        g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
        g_source_set_callback(source.get(), fireTimer, new ScheduledTimer{state, repeats, std::move(task)},
                              [](gpointer data) { delete static_cast<ScheduledTimer*>(data); });
        {
            std::lock_guard lock(state->mutex);
            // release owns a reference of its own, so the source still exists if release is called
            // after the context has let it go.
            auto held = std::make_shared<SourcePtr>(g_source_ref(source.get()));
            state->release = [held] { g_source_destroy(held->get()); };
        }
        g_source_attach(source.get(), nullptr);
        // Catches a timer that became inactive before release was set, when there was nothing yet
        // to destroy its source.
        if (!state->active.load())
            g_source_destroy(source.get());
    }

    bool runUntil(const std::function<bool()>& done, double timeoutSeconds) override
    {
        SourcePtr wake;
        // The iteration below blocks until something is dispatched; this source ends that wait at
        // the deadline. With an infinite timeout only done() ends the loop.
        if (std::isfinite(timeoutSeconds)) {
            wake.reset(g_timeout_source_new(toMilliseconds(timeoutSeconds)));
            g_source_set_callback(wake.get(), [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(wake.get(), nullptr);
        }
        const double deadline = now() + timeoutSeconds;
        // Asked once before the loop, so a condition that already holds succeeds even with a
        // timeout of 0.
        bool finished = done();
        while (!finished && now() < deadline) {
            g_main_context_iteration(nullptr, TRUE);
            finished = done();
        }
        if (wake)
            g_source_destroy(wake.get());
        return finished;
    }

    double now() const override { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

private:
    // Runs the tasks that were waiting when the dispatch began, one at a time so that a nested loop
    // started by one of them goes on with the next in order.
    static gboolean drain(gpointer data)
    {
        auto self = static_cast<std::weak_ptr<GLibMainLoop>*>(data)->lock();
        if (!self)
            return G_SOURCE_REMOVE;
        size_t budget;
        {
            std::lock_guard lock(self->mutex_);
            // Fixing the count lets other sources have their turn: with 3 tasks waiting, one of
            // which posts a fourth, 3 run now and the fourth waits for the next dispatch.
            budget = self->tasks_.size();
        }
        while (budget-- > 0) {
            Task task;
            {
                std::lock_guard lock(self->mutex_);
                // A nested loop inside a task may already have run tasks counted in the budget.
                if (self->tasks_.empty())
                    break;
                task = std::move(self->tasks_.front());
                self->tasks_.pop_front();
            }
            task();
        }
        std::lock_guard lock(self->mutex_);
        if (!self->tasks_.empty())
            return G_SOURCE_CONTINUE;
        // Cleared under the lock that saw the queue empty, so a later post() finds it false and
        // attaches a new source; no task is stranded.
        self->armed_ = false;
        return G_SOURCE_REMOVE;
    }

    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool armed_ = false;
};

}  // namespace

std::shared_ptr<MainLoopBackend> makeGLibMainLoop()
{
    return std::make_shared<GLibMainLoop>();
}

}  // namespace kit
