/*
 * Turns a touch sequence into control events and runs the actions registered for them. A touch on
 * an enabled control starts tracking, and the later touch methods do nothing without it. Each
 * state setter ends in stateDidChange, the hook through which subclasses update their look.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace kit {

void Control::addAction(std::function<void(Control&)> action, ControlEvent event)
{
    // Without a key the action is not compared with others, so adding it twice runs it twice.
    actions_.push_back({event, std::move(action), std::nullopt});
}

void Control::addTargetAction(TargetKey key, std::function<void(Control&)> action, ControlEvent event)
{
    const bool known = std::any_of(actions_.begin(), actions_.end(),
                                   [&](const Action& a) { return a.event == event && a.key == key; });
    if (!known)
        actions_.push_back({event, std::move(action), std::move(key)});
}

void Control::sendActionsForControlEvent(ControlEvent event)
{
    auto self = shared_from_this();  // an action may remove the control
    // Loops over a copy, because an action may add another and reallocate actions_; the new one
    // first runs at the next send.
    for (const auto& action : std::vector(actions_)) {
        if (action.event == event)
            action.run(*this);
    }
}

void Control::setEnabled(bool enabled)
{
    enabled_ = enabled;
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    selected_ = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    // Every move of a tracked finger comes through here, so an unchanged value must not trigger
    // another refresh.
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    stateDidChange();
}

unsigned Control::state() const
{
    unsigned state = ControlStateNormal;
    if (!enabled_)
        state |= ControlStateDisabled;
    if (highlighted_)
        state |= ControlStateHighlighted;
    if (selected_)
        state |= ControlStateSelected;
    return state;
}

bool Control::withinReach(const Touch& touch) const
{
    const Point p = touch.locationIn(this);
    const Rect b = bounds();
    // A control 100 wide with bounds from 0 accepts x from -70 to 170.
    return p.x >= b.minX() - trackingSlop && p.x <= b.maxX() + trackingSlop && p.y >= b.minY() - trackingSlop
        && p.y <= b.maxY() + trackingSlop;
}

void Control::touchesBegan(const Touch&)
{
    if (!enabled_)
        return;
    tracking_ = true;
    setHighlighted(true);
    sendActionsForControlEvent(ControlEvent::touchDown);
}

void Control::touchesMoved(const Touch& touch)
{
    if (tracking_)
        setHighlighted(withinReach(touch));
}

void Control::touchesEnded(const Touch& touch)
{
    if (!tracking_)
        return;
    // Tracking and highlight are cleared before the actions run, so they see the control at rest.
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvent(withinReach(touch) ? ControlEvent::touchUpInside : ControlEvent::touchUpOutside);
}

void Control::touchesCancelled(const Touch&)
{
    if (!tracking_)
        return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvent(ControlEvent::touchCancel);
}

}  // namespace kit
