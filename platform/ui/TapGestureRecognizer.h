#pragma once

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/GestureRecognizer.h"

namespace kit {

// Recognised when the finger lifts for the last of numberOfTapsRequired taps, each without moving
// more than 10 points and each following the last within 0.35 seconds.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<TapGestureRecognizer> create();

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps < 1 ? 1 : taps; }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void reset() override;

    static constexpr double allowableMovement = 10;
    static constexpr double maximumTapInterval = 0.35;

private:
    TapGestureRecognizer() = default;

    int tapsRequired_ = 1;
    int taps_ = 0;
    Point start_;
    Timer nextTapDeadline_;
};

}  // namespace kit
