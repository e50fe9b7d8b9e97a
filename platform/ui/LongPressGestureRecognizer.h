#pragma once

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/GestureRecognizer.h"

namespace kit {

// Begins once the finger has rested for minimumPressDuration without moving more than 10 points;
// then reports moves and the lift.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<LongPressGestureRecognizer> create();

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void reset() override;

    static constexpr double allowableMovement = 10;

private:
    LongPressGestureRecognizer() = default;

    double minimumPressDuration_ = 0.5;
    Point start_;
    Timer pressTimer_;
};

}  // namespace kit
