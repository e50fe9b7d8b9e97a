#pragma once

#include <memory>

#include "platform/ui/GestureRecognizer.h"

namespace kit {

// A drag: begins once the finger has moved 10 points, then reports each move until it lifts.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<PanGestureRecognizer> create();

    // How far the finger has moved since the drag started or since the last setTranslation.
    Point translationInView(const View* view) const;
    void setTranslation(const Point& translation, const View* view);

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;

    static constexpr double hysteresis = 10;

private:
    PanGestureRecognizer() = default;

    Point origin_;
};

}  // namespace kit
