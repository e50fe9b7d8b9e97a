/*
 * Tells a long press from a tap or a drag with a one-shot timer started at touch down. The timer
 * moves the recognizer from possible to began; too much movement or a lift before then makes it
 * fail. Every way out of the wait cancels the timer, so that it cannot fire into a later touch.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/MainQueue.h"

namespace kit {

std::shared_ptr<LongPressGestureRecognizer> LongPressGestureRecognizer::create()
{
    return std::shared_ptr<LongPressGestureRecognizer>(new LongPressGestureRecognizer);
}

void LongPressGestureRecognizer::touchesBegan(const Touch& touch)
{
    GestureRecognizer::touchesBegan(touch);
    start_ = touch.locationInWindow;
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    // The duration is read here, so a change made during a touch counts from the next one. The
    // weak pointer keeps the timer from prolonging the recognizer's life, and state and enabling
    // are checked again because either may change during the wait.
    pressTimer_ = MainQueue::after(minimumPressDuration_, [weak] {
        auto self = weak.lock();
        if (self && self->state() == GestureState::possible && self->isEnabled())
            static_cast<LongPressGestureRecognizer&>(*self).setState(GestureState::began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    // Once begun, the press may move any distance.
    if (state() == GestureState::began || state() == GestureState::changed) {
        setState(GestureState::changed);
    } else if (state() == GestureState::possible
               && std::hypot(touch.locationInWindow.x - start_.x, touch.locationInWindow.y - start_.y) > allowableMovement) {
        // The distance is measured straight from the starting point: 6 across and 8 down is
        // exactly 10 and still allowed, 6 and 9 is about 10.8 and fails.
        pressTimer_.cancel();
        setState(GestureState::failed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    pressTimer_.cancel();
    // With the default 0.5 seconds, a lift after 0.3 finds the state still possible and fails. A
    // press that has already failed is left as it is.
    if (state() == GestureState::began || state() == GestureState::changed)
        setState(GestureState::ended);
    else if (state() == GestureState::possible)
        setState(GestureState::failed);
}

void LongPressGestureRecognizer::touchesCancelled(const Touch& touch)
{
    pressTimer_.cancel();
    GestureRecognizer::touchesCancelled(touch);
}

void LongPressGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    pressTimer_.cancel();
}

}  // namespace kit
