#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

#include "platform/gtk/GtkHostWindow.h"
#include "platform/ui/Key.h"
#include "platform/ui/Touch.h"

namespace kit {
}

namespace kit::gtk {

// Turns a canvas's GDK events into kit input (after Dear ImGui's backends: the core never sees the
// toolkit's types). Main thread.
class GtkPointerEvents {
public:
    // Where a touch at a point in kit's window (points) went.
    using TouchSink = std::function<TouchTarget(TouchPhase, const Point&)>;

    // Mouse (primary button) and touch screen, one finger at a time, in the capture phase: each event
    // is handed to `sink` at its point divided by `fitScale()`; the event stops at the canvas unless
    // the sink says it went to a page, so a page never sees touches meant for kit views above it.
    static void attach(GtkWidget* canvas, TouchSink sink, std::function<double()> fitScale);
    // Keys, in the capture phase, to the key window's view that took them (Window::takeKeys), before
    // any page. Typing is GtkTextInput's.
    static void attachKeys(GtkWidget* canvas);
    static KeyPress keyPressOf(guint keyval, GdkModifierType modifiers);
    // The event's point in the canvas, which GDK gives relative to the window's surface; none for an
    // event without a position or a canvas in no window.
    static std::optional<Point> canvasPoint(GtkWidget* canvas, GdkEvent* event);
};

}  // namespace kit::gtk
