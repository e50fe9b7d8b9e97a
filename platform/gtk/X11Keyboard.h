#pragma once

#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace kit::gtk {

// A user's keyboard on the X server (XTEST), as the tour types into the app: the window takes the
// keyboard, then each key named by its keysym ("d", "Return", "BackSpace") goes down and up. The events
// travel through the display server and back like any typing, input method included. False, with a log
// line, on a display that is not X11 or has no XTEST.
bool pressKeysThroughTheDisplay(GtkWindow* window, const std::vector<std::string>& keysyms);

}  // namespace kit::gtk
