#pragma once

#include <memory>

#include "platform/ui/Geometry.h"

namespace kit {

class View;
class Window;

enum class TouchPhase { began, moved, ended, cancelled };

// One finger's touch, in window coordinates. A touch sequence runs began → moved… → ended or cancelled.
struct Touch {
    TouchPhase phase = TouchPhase::began;
    Point locationInWindow;
    double timestamp = 0;
    // The view hit at the start of the sequence.
    std::weak_ptr<View> view;
    std::weak_ptr<Window> window;

    // The location in the coordinates of `inView` (window coordinates when null).
    Point locationIn(const View* inView) const;
};

}  // namespace kit
