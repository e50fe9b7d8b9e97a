#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/ui/Geometry.h"

namespace kit::gtk {

// Turns a canvas's mouse-wheel and touchpad scrolling into kit scrolls. Main thread.
class GtkScrollEvents {
public:
    // Whether kit used a scroll at a point of its window, moving the content by `delta` (points).
    using ScrollSink = std::function<bool(const Point& point, const Point& delta)>;

    // In the capture phase: each scroll goes to `sink` at the pointer's point divided by `fitScale()`,
    // a wheel's notch as a few lines of points and a touchpad's pixels as points; what kit leaves goes
    // on to the widget under the pointer (a page scrolls itself).
    static void attach(GtkWidget* canvas, ScrollSink sink, std::function<double()> fitScale);
};

}  // namespace kit::gtk
