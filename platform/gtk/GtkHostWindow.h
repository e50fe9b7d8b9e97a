#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

typedef struct _GtkWidget GtkWidget;

namespace kit {
class View;
}

namespace kit::gtk {

// The GTK window the pages are shown in: the size of kit's screen (in points), with each page's
// widget kept at its kit view's place in window coordinates, and shown only while that view really is
// visible (in a window, no hidden ancestor). Positions are taken again on every frame of the window,
// and on a short timer while it is not presented. Owned by the engine and shared with the contents
// that place widgets in it. Main thread.
class GtkHostWindow {
public:
    static std::shared_ptr<GtkHostWindow> create(bool present, const std::string& title);
    ~GtkHostWindow();
    GtkHostWindow(const GtkHostWindow&) = delete;
    GtkHostWindow& operator=(const GtkHostWindow&) = delete;

    // Holds `widget` (adding a reference) at `view`'s place until remove(widget).
    void place(GtkWidget* widget, std::weak_ptr<View> view);
    void remove(GtkWidget* widget);
    // Takes every view's place now.
    void layout();

    bool isPresented() const;
    // Where the widget is shown, in window coordinates; none while it is hidden or not placed here.
    std::optional<Rect> shownFrame(GtkWidget* widget) const;

private:
    GtkHostWindow() = default;

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kit::gtk
