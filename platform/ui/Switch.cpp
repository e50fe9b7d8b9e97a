#include "platform/ui/Switch.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/MainQueue.h"
#include "platform/ui/Painter.h"

namespace kit {
namespace {

// Between the thumb and the track's edge.
constexpr double inset = 2;
// A finger that moves this far sideways drags the thumb rather than tapping.
constexpr double dragSlop = 4;
constexpr double frameInterval = 1.0 / 60;

Color mix(const Color& from, const Color& to, double p)
{
    return {from.red + (to.red - from.red) * p, from.green + (to.green - from.green) * p,
            from.blue + (to.blue - from.blue) * p, from.alpha + (to.alpha - from.alpha) * p};
}

}  // namespace

std::shared_ptr<Switch> Switch::create(const Rect& frame)
{
    std::shared_ptr<Switch> view(new Switch);
    view->initWithFrame(frame);
    return view;
}

Switch::~Switch()
{
    glide_.cancel();
}

double Switch::travel()
{
    return size.width - size.height;
}

void Switch::setOn(bool on, bool animated)
{
    on_ = on;
    if (animated) {
        glideTo(on ? 1 : 0);
        return;
    }
    glide_.cancel();
    position_ = on ? 1 : 0;
    setNeedsDisplay();
}

void Switch::setOnTintColor(std::optional<Color> color)
{
    onTint_ = color;
    setNeedsDisplay();
}

void Switch::setTintColor(std::optional<Color> color)
{
    offTint_ = color;
    setNeedsDisplay();
}

void Switch::setThumbTintColor(std::optional<Color> color)
{
    thumbTint_ = color;
    setNeedsDisplay();
}

void Switch::glideTo(double position)
{
    glide_.cancel();
    const double from = position_;
    const double start = MainQueue::now();
    std::weak_ptr<View> weak = weak_from_this();
    glide_ = MainQueue::every(frameInterval, [weak, from, position, start] {
        auto self = std::static_pointer_cast<Switch>(weak.lock());
        if (!self)
            return;
        const double p = std::clamp((MainQueue::now() - start) / animationDuration, 0.0, 1.0);
        self->position_ = from + (position - from) * p;
        self->setNeedsDisplay();
        if (p >= 1)
            self->glide_.cancel();
    });
}

// Touches.

void Switch::touchesBegan(const Touch& touch)
{
    Control::touchesBegan(touch);
    pressed_ = isEnabled();
    if (!pressed_)
        return;
    glide_.cancel();
    dragging_ = false;
    touchStartX_ = touch.locationIn(this).x;
    positionAtStart_ = position_;
}

void Switch::touchesMoved(const Touch& touch)
{
    Control::touchesMoved(touch);
    if (!pressed_)
        return;
    const double moved = touch.locationIn(this).x - touchStartX_;
    dragging_ = dragging_ || std::abs(moved) > dragSlop;
    if (!dragging_)
        return;
    position_ = std::clamp(positionAtStart_ + moved / travel(), 0.0, 1.0);
    setNeedsDisplay();
}

void Switch::touchesEnded(const Touch& touch)
{
    Control::touchesEnded(touch);
    if (!pressed_)
        return;
    pressed_ = false;
    const bool wanted = dragging_ ? position_ >= 0.5 : (withinReach(touch) ? !on_ : on_);
    const bool changed = wanted != on_;
    on_ = wanted;
    glideTo(on_ ? 1 : 0);
    if (changed)
        sendActionsForControlEvent(ControlEvent::valueChanged);
}

void Switch::touchesCancelled(const Touch& touch)
{
    Control::touchesCancelled(touch);
    if (!pressed_)
        return;
    pressed_ = false;
    glideTo(on_ ? 1 : 0);
}

// Drawing.

void Switch::draw(Painter& painter) const
{
    // A disabled switch is drawn faded.
    const double fade = isEnabled() ? 1 : 0.5;
    const auto faded = [fade](const Color& color) { return color.withAlpha(color.alpha * fade); };
    const Color track = mix(offTint_.value_or(defaultTintColor), onTint_.value_or(defaultOnTintColor), position_);
    painter.fillRect({0, 0, size.width, size.height}, faded(track), size.height / 2);
    const double diameter = size.height - 2 * inset;
    const Rect thumb{inset + position_ * travel(), inset, diameter, diameter};
    painter.fillEllipse({thumb.minX() - 0.5, thumb.minY() + 0.5, diameter + 1, diameter + 1},
                        Color::black(0.15 * fade));
    painter.fillEllipse(thumb, faded(thumbTint_.value_or(defaultThumbTintColor)));
}

}  // namespace kit
