#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "platform/ui/GestureRecognizer.h"

namespace kit {

// A scroll view's drag. It begins once the finger has moved past the slop in a direction its scroll
// view can move in (`accepts` is asked with the movement so far; a scroll view that only moves up and
// down lets a sideways drag go to one that moves sideways), or at the touch itself when `catches` says
// so (the content is still gliding and the finger stops it). It reports each move, and as it ends the
// finger's velocity over its last tenth of a second. Main thread only.
class ScrollPanGestureRecognizer : public GestureRecognizer {
public:
    struct Hooks {
        std::function<bool(const Point& movement)> accepts;
        std::function<bool()> catches;
    };
    static std::shared_ptr<ScrollPanGestureRecognizer> create(Hooks hooks);

    // How far the finger has moved since the drag began, in window points.
    Point translation() const;
    // Points per second, positive rightwards and downwards; zero when the finger rested before lifting.
    Point velocity() const;

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void reset() override;

    static constexpr double slop = 10;

private:
    explicit ScrollPanGestureRecognizer(Hooks hooks) : hooks_(std::move(hooks)) {}
    void sample(const Touch& touch);

    struct Sample {
        double time;
        Point location;
    };

    Hooks hooks_;
    Point touchedAt_;
    Point origin_;
    std::deque<Sample> samples_;
};

}  // namespace kit
