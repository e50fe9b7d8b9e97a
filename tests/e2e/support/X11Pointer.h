#pragma once

#include <memory>
#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace kit::testing {

// A user's mouse on the test's X display (the XTEST extension): real pointer events, which reach the
// program through the display server like any others. Main thread.
class X11Pointer {
public:
    // Empty when the display cannot be opened or has no XTEST.
    static std::unique_ptr<X11Pointer> open();
    ~X11Pointer();
    X11Pointer(const X11Pointer&) = delete;
    X11Pointer& operator=(const X11Pointer&) = delete;

    struct Origin {
        int x = 0;
        int y = 0;
    };
    // The top left corner, on the screen, of the shown top-level window named `title`.
    std::optional<Origin> windowOrigin(const std::string& title);

    void moveTo(int x, int y);
    void press();
    void release();

private:
    explicit X11Pointer(Display* display) : display_(display) {}

    Display* display_;
};

}  // namespace kit::testing
