#include "platform/ui/ScrollPanGestureRecognizer.h"

#include <cmath>

namespace kit {
namespace {

// The velocity is the finger's over this last stretch of time before it lifted.
constexpr double velocityWindow = 0.1;

}  // namespace

std::shared_ptr<ScrollPanGestureRecognizer> ScrollPanGestureRecognizer::create(Hooks hooks)
{
    return std::shared_ptr<ScrollPanGestureRecognizer>(new ScrollPanGestureRecognizer(std::move(hooks)));
}

Point ScrollPanGestureRecognizer::translation() const
{
    return {lastLocation_.x - origin_.x, lastLocation_.y - origin_.y};
}

Point ScrollPanGestureRecognizer::velocity() const
{
    if (samples_.size() < 2)
        return {};
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const double elapsed = last.time - first.time;
    if (elapsed <= 0)
        return {};
    return {(last.location.x - first.location.x) / elapsed, (last.location.y - first.location.y) / elapsed};
}

void ScrollPanGestureRecognizer::sample(const Touch& touch)
{
    samples_.push_back({touch.timestamp, touch.locationInWindow});
    // The oldest kept is the last one from before the window, so the samples span it.
    while (samples_.size() > 2 && touch.timestamp - samples_[1].time >= velocityWindow)
        samples_.pop_front();
}

void ScrollPanGestureRecognizer::touchesBegan(const Touch& touch)
{
    GestureRecognizer::touchesBegan(touch);
    touchedAt_ = origin_ = touch.locationInWindow;
    samples_.clear();
    sample(touch);
    if (hooks_.catches && hooks_.catches())
        setState(GestureState::began);
}

void ScrollPanGestureRecognizer::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    sample(touch);
    switch (state()) {
    case GestureState::possible: {
        const Point moved{touch.locationInWindow.x - touchedAt_.x, touch.locationInWindow.y - touchedAt_.y};
        if (std::hypot(moved.x, moved.y) <= slop)
            break;
        if (hooks_.accepts && !hooks_.accepts(moved)) {
            setState(GestureState::failed);
            break;
        }
        // The content follows the finger from here on, without jumping by the slop.
        const double length = std::hypot(moved.x, moved.y);
        origin_ = {touchedAt_.x + moved.x * slop / length, touchedAt_.y + moved.y * slop / length};
        setState(GestureState::began);
        break;
    }
    case GestureState::began:
    case GestureState::changed: setState(GestureState::changed); break;
    default: break;
    }
}

void ScrollPanGestureRecognizer::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    sample(touch);
    if (state() == GestureState::began || state() == GestureState::changed)
        setState(GestureState::ended);
    else if (state() == GestureState::possible)
        setState(GestureState::failed);
}

void ScrollPanGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    samples_.clear();
}

}  // namespace kit
