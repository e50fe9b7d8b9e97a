/*
 * Ends a timer by clearing its flag, then taking the release callback out under the lock and
 * calling it after unlocking, so that a repeated cancel does not run it again and the callback may
 * itself cancel.
 */
#include "platform/foundation/Timer.h"

namespace kit {

void TimerState::finish()
{
    active.store(false);
    std::function<void()> toRelease;
    {
        std::lock_guard lock(mutex);
        toRelease.swap(release);
    }
    if (toRelease)
        toRelease();
}

void Timer::cancel()
{
    if (state_)
        state_->finish();
}

bool Timer::isValid() const
{
    return state_ && state_->active.load();
}

}  // namespace kit
