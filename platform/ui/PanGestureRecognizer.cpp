/*
 * Tracks a one-finger drag by measuring the base class's lastLocation_ against a stored origin_. A
 * touch sets the origin, movement past the hysteresis takes the state from possible to began and
 * then changed, and lifting ends the drag, or fails it if it had not begun.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <cmath>

namespace kit {

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::create()
{
    return std::shared_ptr<PanGestureRecognizer>(new PanGestureRecognizer);
}

// Views only translate, so a movement reads the same in every view's coordinates.
Point PanGestureRecognizer::translationInView(const View*) const
{
    return {lastLocation_.x - origin_.x, lastLocation_.y - origin_.y};
}

void PanGestureRecognizer::setTranslation(const Point& translation, const View*)
{
    // Solves lastLocation_ - origin_ = translation: at (50, 20), a zero translation moves the
    // origin to (50, 20).
    origin_ = {lastLocation_.x - translation.x, lastLocation_.y - translation.y};
}

void PanGestureRecognizer::touchesBegan(const Touch& touch)
{
    GestureRecognizer::touchesBegan(touch);
    origin_ = touch.locationInWindow;
}

void PanGestureRecognizer::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    switch (state()) {
    case GestureState::possible: {
        const Point t = translationInView(nullptr);
        // A move of (6, 8) measures exactly 10 and stays possible.
        if (std::hypot(t.x, t.y) > hysteresis)
            setState(GestureState::began);
        break;
    }
    case GestureState::began:
    case GestureState::changed: setState(GestureState::changed); break;
    default: break;
    }
}

void PanGestureRecognizer::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    if (state() == GestureState::began || state() == GestureState::changed)
        setState(GestureState::ended);
    else if (state() == GestureState::possible)
        setState(GestureState::failed);
}

}  // namespace kit
