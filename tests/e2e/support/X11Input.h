#pragma once

#include <memory>
#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace kit::testing {

// A user's mouse and keyboard on the test's X display (the XTEST extension): real input events, which
// reach the program through the display server like any others. Main thread.
class X11Input {
public:
    // Empty when the display cannot be opened or has no XTEST.
    static std::unique_ptr<X11Input> open();
    ~X11Input();
    X11Input(const X11Input&) = delete;
    X11Input& operator=(const X11Input&) = delete;

    struct Origin {
        int x = 0;
        int y = 0;
    };
    // The top left corner, on the screen, of the shown top-level window named `title`.
    std::optional<Origin> windowOrigin(const std::string& title);

    // What a window manager does to iconify the window named `title` and to restore it: unmaps it
    // and maps it again. False when there is no such window.
    bool unmap(const std::string& title);
    bool map(const std::string& title);

    // What the window's close button does: asks the window named `title` to close (WM_DELETE_WINDOW).
    bool close(const std::string& title);

    void moveTo(int x, int y);
    void press();
    void release();
    // Turns the mouse wheel by one notch, towards the user (the content moves up) when `down`.
    void scroll(bool down);
    // Presses and releases the key of each character (letters and digits).
    void type(const std::string& text);
    // Presses and releases the key of that X keysym name ("Escape", "Right", "Return"), with Shift and
    // Control held when asked.
    void key(const std::string& name, bool shift = false, bool control = false);

private:
    explicit X11Input(Display* display) : display_(display) {}

    Display* display_;
};

}  // namespace kit::testing
