/*
 * Runs the state machine behind every gesture: setState() parks a state that would take the touch
 * sequence in pending_, and settle() releases it once the recognisers in mustFail_ permit. apply()
 * then stores the state, tells the takeover handler, runs the actions and wakes the recognisers
 * waiting on this one.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

namespace kit {

void GestureRecognizer::addAction(std::function<void(GestureRecognizer&)> action)
{
    actions_.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool enabled)
{
    enabled_ = enabled;
    if (!enabled && (state_ == GestureState::began || state_ == GestureState::changed))
        apply(GestureState::cancelled);
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other)
{
    // Waiting on itself would never end, as settle() holds back while a required recogniser is
    // still possible.
    if (!other || other.get() == this)
        return;
    mustFail_.push_back(other);
    // Both directions are recorded: settle() reads mustFail_, and apply() uses waitingOnMe_ to
    // wake those held back. The links are weak, so neither recogniser keeps the other alive.
    other->waitingOnMe_.push_back(weak_from_this());
}

Point GestureRecognizer::locationInView(const View* view) const
{
    return view ? view->convertPointFrom(lastLocation_, nullptr) : lastLocation_;
}

bool GestureRecognizer::shouldReceive(const Touch& touch)
{
    if (!enabled_)
        return false;
    auto delegate = delegate_.lock();
    return !delegate || delegate->gestureRecognizerShouldReceiveTouch(*this, touch);
}

void GestureRecognizer::touchesBegan(const Touch& touch)
{
    lastLocation_ = touch.locationInWindow;
    lastTimestamp_ = touch.timestamp;
}

void GestureRecognizer::touchesMoved(const Touch& touch)
{
    lastLocation_ = touch.locationInWindow;
    lastTimestamp_ = touch.timestamp;
}

void GestureRecognizer::touchesEnded(const Touch& touch)
{
    lastLocation_ = touch.locationInWindow;
    lastTimestamp_ = touch.timestamp;
}

void GestureRecognizer::touchesCancelled(const Touch&)
{
    // A gesture that had begun reports cancelled to its actions; an undecided one fails, which
    // runs none.
    if (state_ == GestureState::began || state_ == GestureState::changed)
        apply(GestureState::cancelled);
    else if (state_ == GestureState::possible)
        apply(GestureState::failed);
}

void GestureRecognizer::setState(GestureState state)
{
    // A discrete gesture goes from possible straight to ended and must wait like began. An ended
    // that follows began or changed skips the wait, since the requirements were already met at
    // began.
    const bool acting = state == GestureState::began || (state == GestureState::ended && state_ == GestureState::possible);
    if (acting) {
        pending_ = state;
        settle();
        return;
    }
    // Without this a later settle() could bring the failed gesture back.
    if (state_ == GestureState::possible && pending_ && state == GestureState::failed)
        pending_.reset();
    apply(state);
}

bool GestureRecognizer::settle()
{
    if (!pending_)
        return false;
    for (const auto& weak : mustFail_) {
        auto other = weak.lock();
        // A recogniser that is gone, disabled or in no view cannot hold this one back.
        if (!other || !other->enabled_ || other->view() == nullptr)
            continue;
        if (other->hasActed()) {
            pending_.reset();
            apply(GestureState::failed);
            return true;
        }
        if (other->state_ == GestureState::possible)
            return false;  // still undecided: keep waiting
    }
    const GestureState state = *pending_;
    // Cleared before apply(), whose handler and actions may lead back into settle(); the same
    // state is then not applied twice.
    pending_.reset();
    apply(state);
    return true;
}

bool GestureRecognizer::hasActed() const
{
    return state_ == GestureState::began || state_ == GestureState::changed || state_ == GestureState::ended
        || (state_ == GestureState::cancelled);
}

bool GestureRecognizer::isFinished() const
{
    return state_ == GestureState::ended || state_ == GestureState::failed || state_ == GestureState::cancelled;
}

void GestureRecognizer::failIfUndecided()
{
    if (state_ == GestureState::possible) {
        pending_.reset();
        apply(GestureState::failed);
    }
}

void GestureRecognizer::reset()
{
    state_ = GestureState::possible;
    pending_.reset();
}

void GestureRecognizer::attach(const std::shared_ptr<View>& view)
{
    view_ = view;
}

void GestureRecognizer::apply(GestureState state)
{
    const GestureState previous = state_;
    state_ = state;
    const bool takesOver = state == GestureState::began || (state == GestureState::ended && previous == GestureState::possible);
    // The handler runs before the actions, with state_ already updated, so hasActed() is true when
    // it looks.
    if (takesOver && onTakeover_)
        onTakeover_(*this);
    if (state != GestureState::possible && state != GestureState::failed)
        sendActions();
    // A failure frees the waiting recognisers, while began or ended makes them fail. The loop runs
    // over a copy because their actions may add to waitingOnMe_.
    if (state == GestureState::failed || state == GestureState::began || state == GestureState::ended) {
        // Those held back by this one can decide now.
        for (const auto& weak : std::vector(waitingOnMe_)) {
            if (auto waiting = weak.lock())
                waiting->settle();
        }
    }
}

void GestureRecognizer::sendActions()
{
    auto self = shared_from_this();  // an action may drop the last other reference
    // The copy lets an action add another one, which first runs at the next reported state.
    for (const auto& action : std::vector(actions_))
        action(*this);
}

}  // namespace kit
