#include "tests/e2e/support/X11Input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace kit::testing {
namespace {

// Depth first through the window tree: the first window with that name (viewable only, unless not).
std::optional<::Window> findNamed(Display* display, ::Window at, const std::string& title, bool viewable = true)
{
    char* name = nullptr;
    if (XFetchName(display, at, &name) && name) {
        const bool same = title == name;
        XFree(name);
        XWindowAttributes attributes;
        // A window with the right name that is not viewable does not end the search; its children
        // and the remaining windows are still tried.
        if (same && XGetWindowAttributes(display, at, &attributes) && (!viewable || attributes.map_state == IsViewable))
            return at;
    }
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, at, &root, &parent, &children, &count))
        return std::nullopt;
    // Copied so that Xlib's array can be freed before the recursion, which may return early.
    // Without children the count is 0 and the list is empty.
    const std::vector<::Window> list(children, children + count);
    if (children)
        XFree(children);
    for (::Window child : list) {
        if (auto found = findNamed(display, child, title, viewable))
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
        // No X11Input owns the connection yet, so it has to be closed here.
        XCloseDisplay(display);
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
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
    // Converts the window's own corner to root coordinates. Its stored position would not do,
    // since that is relative to its parent, which may be a window manager's frame.
    if (!XTranslateCoordinates(display_, *window, root, 0, 0, &x, &y, &child))
        return std::nullopt;
    return Origin{x, y};
}

bool X11Input::unmap(const std::string& title)
{
    const auto window = findNamed(display_, DefaultRootWindow(display_), title);
    if (!window)
        return false;
    XUnmapWindow(display_, *window);
    XFlush(display_);
    return true;
}

bool X11Input::map(const std::string& title)
{
    // An unmapped window is not viewable, so this lookup must accept hidden windows as well, or it
    // could not find what unmap() has hidden.
    const auto window = findNamed(display_, DefaultRootWindow(display_), title, false);
    if (!window)
        return false;
    XMapWindow(display_, *window);
    XFlush(display_);
    return true;
}

bool X11Input::close(const std::string& title)
{
    const auto window = findNamed(display_, DefaultRootWindow(display_), title);
    if (!window)
        return false;
    // The message a window manager sends under the WM_PROTOCOLS convention: format 32, with the
    // wanted protocol first and a time second. It only asks; the program decides what to do, so
    // true means the request was sent and not that the window has closed.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display_, *window, False, NoEventMask, &event);
    XFlush(display_);
    return true;
}

void X11Input::moveTo(int x, int y)
{
    // Coordinates are those of the screen: for a window origin of {100, 50}, a point at 20, 10
    // inside the window is moveTo(120, 60).
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XFlush(display_);
}

// The button stays down until release(), so a moveTo() in between makes a drag.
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

void X11Input::scroll(bool down)
{
    // X gives the wheel's two directions buttons of their own, each notch a click.
    const unsigned button = down ? Button5 : Button4;
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XFlush(display_);
}

void X11Input::type(const std::string& text)
{
    for (const char character : text) {
        // The keysym name of a letter or digit is the character itself; punctuation has names such
        // as "comma", so it cannot be looked up this way.
        const KeySym symbol = XStringToKeysym(std::string(1, character).c_str());
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
    }
    XFlush(display_);
}

void X11Input::key(const std::string& name, bool shift, bool control)
{
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name.c_str()));
    const KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
    const KeyCode controlCode = XKeysymToKeycode(display_, XK_Control_L);
    if (control)
        XTestFakeKeyEvent(display_, controlCode, True, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(display_, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(display_, shiftCode, False, CurrentTime);
    if (control)
        XTestFakeKeyEvent(display_, controlCode, False, CurrentTime);
    XFlush(display_);
}

}  // namespace kit::testing
