#include "tests/e2e/support/X11Input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace kit::testing {
namespace {

// Depth first through the window tree: the first viewable window with that name.
std::optional<::Window> findNamed(Display* display, ::Window at, const std::string& title)
{
    char* name = nullptr;
    if (XFetchName(display, at, &name) && name) {
        const bool same = title == name;
        XFree(name);
        XWindowAttributes attributes;
        if (same && XGetWindowAttributes(display, at, &attributes) && attributes.map_state == IsViewable)
            return at;
    }
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, at, &root, &parent, &children, &count))
        return std::nullopt;
    const std::vector<::Window> list(children, children + count);
    if (children)
        XFree(children);
    for (::Window child : list) {
        if (auto found = findNamed(display, child, title))
            return found;
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<X11Input> X11Input::open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<X11Input>(new X11Input(display));
}

X11Input::~X11Input()
{
    XCloseDisplay(display_);
}

std::optional<X11Input::Origin> X11Input::windowOrigin(const std::string& title)
{
    const ::Window root = DefaultRootWindow(display_);
    const auto window = findNamed(display_, root, title);
    if (!window)
        return std::nullopt;
    int x = 0;
    int y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display_, *window, root, 0, 0, &x, &y, &child))
        return std::nullopt;
    return Origin{x, y};
}

void X11Input::moveTo(int x, int y)
{
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XFlush(display_);
}

void X11Input::press()
{
    XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
    XFlush(display_);
}

void X11Input::release()
{
    XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
    XFlush(display_);
}

void X11Input::type(const std::string& text)
{
    for (const char character : text) {
        const KeySym symbol = XStringToKeysym(std::string(1, character).c_str());
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
    }
    XFlush(display_);
}

}  // namespace kit::testing
