#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

namespace kit {

class GestureRecognizer;
class View;

enum class GestureState { possible, began, changed, ended, cancelled, failed };

// Asked before a recogniser sees a touch; the default lets every touch through.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
};

// Turns the touch sequences a window sees into a gesture. The window feeds it the touches that start
// on its view or the view's subviews; once it begins (or, for a discrete gesture, is recognised) the
// other recognisers of that sequence fail and the view's own touch handling is cancelled, so one
// touch sequence never drives two gestures. Main thread only.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // Target-action: the action runs for each state change that reports (began, changed, ended,
    // cancelled). The target is held weakly; a gone target's action is skipped.
    template <typename Target, typename Recognizer>
    void addTarget(const std::shared_ptr<Target>& target, void (Target::*action)(const std::shared_ptr<Recognizer>&))
    {
        std::weak_ptr<Target> weak = target;
        addAction([weak, action](GestureRecognizer& recognizer) {
            if (auto strong = weak.lock())
                ((*strong).*action)(std::static_pointer_cast<Recognizer>(recognizer.shared_from_this()));
        });
    }
    template <typename Target>
    void addTarget(const std::shared_ptr<Target>& target, void (Target::*action)())
    {
        std::weak_ptr<Target> weak = target;
        addAction([weak, action](GestureRecognizer&) {
            if (auto strong = weak.lock())
                ((*strong).*action)();
        });
    }
    void addAction(std::function<void(GestureRecognizer&)> action);

    GestureState state() const { return state_; }
    std::shared_ptr<View> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    // This recogniser waits, once it would act, until `other` has failed; if `other` acts, this fails.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);
    // The touch's location in the given view (window coordinates when null).
    Point locationInView(const View* view) const;

    // Driven by the window.
    bool shouldReceive(const Touch& touch);
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    // Applies a state held back by a failure requirement; true when something changed.
    bool settle();
    // Whether this recogniser took the touch sequence (began or was recognised).
    bool hasActed() const;
    bool isFinished() const;
    virtual void reset();
    void attach(const std::shared_ptr<View>& view);
    // Set by the window for the touch sequence under way: told when this recogniser takes it.
    void setOnTakeover(std::function<void(GestureRecognizer&)> handler) { onTakeover_ = std::move(handler); }
    // For the window: lets others of the sequence fail once one recogniser acts.
    void failIfUndecided();

protected:
    GestureRecognizer() = default;
    // Subclasses move the state here; began and ended wait for failure requirements.
    void setState(GestureState state);
    Point lastLocation_;
    double lastTimestamp_ = 0;

private:
    void apply(GestureState state);
    void sendActions();

    GestureState state_ = GestureState::possible;
    std::optional<GestureState> pending_;
    std::weak_ptr<View> view_;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<std::weak_ptr<GestureRecognizer>> mustFail_;
    std::vector<std::weak_ptr<GestureRecognizer>> waitingOnMe_;
    std::vector<std::function<void(GestureRecognizer&)>> actions_;
    std::function<void(GestureRecognizer&)> onTakeover_;
};

}  // namespace kit
