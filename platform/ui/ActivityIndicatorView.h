#pragma once

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace kit {

// The phone's spinner: twelve short lines round the centre of its bounds, the brightest of them moving
// round once a second while it animates. It steps on the main queue's clock, one redraw a step, and only
// while it animates in a window; stopped, it shows its lines still, or nothing when it hides when
// stopped. Main thread only; made through create().
class ActivityIndicatorView : public View {
public:
    static std::shared_ptr<ActivityIndicatorView> create(const Rect& frame = {});
    ~ActivityIndicatorView() override;

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    Color color() const { return color_; }
    void setColor(Color color);
    // Which line is brightest.
    int step() const { return step_; }
    // Whether its clock runs: animating, in a window.
    bool isSpinning() const { return ticker_.isValid(); }

    void didMoveToWindow() override;
    void draw(Painter& painter) const override;

    // The spinner's lines in `area`, line `step` the brightest; the loading overlay draws its own with it.
    static void drawSpinner(Painter& painter, const Rect& area, const Color& color, int step);

    static constexpr int lines = 12;
    static constexpr double stepInterval = 1.0 / lines;

protected:
    ActivityIndicatorView() = default;

private:
    void update();

    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    Color color_{0.6, 0.6, 0.6, 1};
    int step_ = 0;
    Timer ticker_;
};

}  // namespace kit
