/*
 * Counts taps that stay near where they began and ends once enough have been made. Each earlier
 * lift starts a timer that the next touch cancels; if it runs out, the recognizer fails and resets
 * its count.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/MainQueue.h"

namespace kit {

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::create()
{
    return std::shared_ptr<TapGestureRecognizer>(new TapGestureRecognizer);
}

void TapGestureRecognizer::touchesBegan(const Touch& touch)
{
    GestureRecognizer::touchesBegan(touch);
    // Otherwise the wait after the previous tap could run out while this finger is still down.
    nextTapDeadline_.cancel();
    start_ = touch.locationInWindow;
}

void TapGestureRecognizer::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    if (state() == GestureState::possible
        && std::hypot(touch.locationInWindow.x - start_.x, touch.locationInWindow.y - start_.y) > allowableMovement)
        setState(GestureState::failed);
}

void TapGestureRecognizer::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    if (state() != GestureState::possible)
        return;
    // With two taps required, the first lift makes the count 1 and starts the wait; the second
    // makes it 2 and ends.
    if (++taps_ >= tapsRequired_) {
        setState(GestureState::ended);
        return;
    }
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    nextTapDeadline_ = MainQueue::after(maximumTapInterval, [weak] {
        auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
        if (self && self->state() == GestureState::possible) {
            self->setState(GestureState::failed);
            self->reset();
        }
    });
}

void TapGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    taps_ = 0;
    nextTapDeadline_.cancel();
}

}  // namespace kit
