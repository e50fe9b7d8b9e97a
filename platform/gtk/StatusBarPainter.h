#pragma once

#include <cairo.h>

#include <ctime>

#include "platform/ui/Geometry.h"
#include "platform/ui/Orientation.h"

namespace kit::gtk {

// Draws the phone's status bar over the app, as the system does: the time on the left, a battery on
// the right, dark for the default and dark-content styles and white for light content. Stateless.
class StatusBarPainter {
public:
    // Into `frame` (points; the context's units are points), showing `now`'s local time.
    static void draw(cairo_t* cairo, const Rect& frame, UIStatusBarStyle style, std::time_t now);
};

}  // namespace kit::gtk
