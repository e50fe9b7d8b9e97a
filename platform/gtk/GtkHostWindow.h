#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;

namespace kit {
class View;
}

namespace kit::gtk {

// Where a touch went: to kit's views, to the web page under it, or nowhere (no window, nothing hit).
enum class TouchTarget { none, view, page };

// The presenter: the GTK window that shows kit's key window. It is the size of kit's screen in
// points, scaled down to fit the desktop when it must, and turns with the interface. Each frame it
// draws kit's layers (Renderer) with the web pages' widgets snapshotted between them in kit's
// z-order, and the status bar on top; it draws again whenever the view tree says it changed. Pointer
// and touch events become kit touches in the capture phase: a touch on a kit view above a page goes
// to kit alone, one on a page reaches the page and is still told to kit, so recognisers on the web
// view see it. Keys go to a kit view that took them, else to the focused page or the kit text field
// last touched. Iconifying and restoring the window send the app to the background and back; closing
// it quits. Owned by the web engine and shared with the contents that place their pages in it. Main
// thread.
class GtkHostWindow {
public:
    static std::shared_ptr<GtkHostWindow> create(bool present, const std::string& title);
    ~GtkHostWindow();
    GtkHostWindow(const GtkHostWindow&) = delete;
    GtkHostWindow& operator=(const GtkHostWindow&) = delete;

    // Holds `widget` (adding a reference) at `view`'s place until remove(widget).
    void place(GtkWidget* widget, std::weak_ptr<View> view);
    void remove(GtkWidget* widget);
    // Takes the screen's size and every view's place now.
    void layout();

    void present();
    bool isPresented() const;
    // The desktop's application the window belongs to (its id names the window for the shell).
    void setApplication(GtkApplication* application);
    // Where the widget is shown, in window coordinates (points); none while it is hidden or not placed here.
    std::optional<Rect> shownFrame(GtkWidget* widget) const;

    // The entry point of every pointer and touch event, at a point of kit's window (points). A new
    // touch while one is down is ignored.
    TouchTarget touch(TouchPhase phase, const Point& point);

    // The entry point of the mouse wheel and touchpad, at a point of kit's window (points), moving the
    // content by `delta`: whether kit used it. Over a page it is the page's.
    bool scroll(const Point& point, const Point& delta);

    // Types the keys (X keysym names) into the window through the display server; see X11Keyboard.
    bool pressKeysThroughTheDisplay(const std::vector<std::string>& keysyms);

    // GTK's pixels per kit point: below 1 when the phone is larger than the desktop.
    double fitScale() const;
    // The window's size on the display, in GTK's pixels; zero while it is not shown.
    Size presentedSize() const;
    // How many times the window has been drawn, and the time those frames took from the frame clock's
    // start of painting to the end of it (laying out, drawing kit's layers and the pages, rendering).
    std::uint64_t framesDrawn() const;
    double drawingSeconds() const;
    // Asks for a frame and calls `drawn` on the main queue once a frame begun after this call has been
    // painted, so it shows every change made before the call. Needs the window shown.
    void afterNextFrame(std::function<void()> drawn);
    // The whole window as the user sees it (kit's layers, the pages, the status bar) as PNG, at
    // `scale` pixels per point. Needs the window shown.
    Status writePNG(const std::filesystem::path& file, double scale);

private:
    GtkHostWindow() = default;

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kit::gtk
