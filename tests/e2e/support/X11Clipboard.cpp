#include "tests/e2e/support/X11Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib-unix.h>

#include <vector>

namespace kit::testing {
namespace {

Atom atom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

}  // namespace

std::unique_ptr<X11Clipboard> X11Clipboard::open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::unique_ptr<X11Clipboard>(new X11Clipboard(display));
}

X11Clipboard::X11Clipboard(Display* display) : display_(display)
{
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    watch_ = g_unix_fd_add(
        ConnectionNumber(display_), G_IO_IN,
        +[](gint, GIOCondition, gpointer self) {
            static_cast<X11Clipboard*>(self)->serve();
            return gboolean(G_SOURCE_CONTINUE);
        },
        this);
    XFlush(display_);
}

X11Clipboard::~X11Clipboard()
{
    g_source_remove(watch_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

void X11Clipboard::copy(const std::string& text)
{
    copied_ = text;
    XSetSelectionOwner(display_, atom(display_, "CLIPBOARD"), window_, CurrentTime);
    XFlush(display_);
}

bool X11Clipboard::ownsClipboard() const
{
    return XGetSelectionOwner(display_, atom(display_, "CLIPBOARD")) == window_;
}

void X11Clipboard::paste()
{
    pasted_.reset();
    XConvertSelection(display_, atom(display_, "CLIPBOARD"), atom(display_, "UTF8_STRING"),
                      atom(display_, "TALVENOR_PASTED"), window_, CurrentTime);
    XFlush(display_);
}

void X11Clipboard::serve()
{
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == SelectionRequest) {
            answer(&event.xselectionrequest);
        } else if (event.type == SelectionNotify && event.xselection.requestor == window_) {
            if (event.xselection.property == None) {
                pasted_ = "";
                continue;
            }
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long left = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display_, window_, event.xselection.property, 0, 1 << 20, True, AnyPropertyType, &type,
                               &format, &count, &left, &data);
            pasted_ = data ? std::string(reinterpret_cast<const char*>(data), count) : std::string();
            if (data)
                XFree(data);
        }
    }
}

void X11Clipboard::answer(const void* given)
{
    const auto& request = *static_cast<const XSelectionRequestEvent*>(given);
    const Atom utf8 = atom(display_, "UTF8_STRING");
    const Atom targets = atom(display_, "TARGETS");
    // Clients older than ICCCM 2 name no property: the target is the property then.
    const Atom property = request.property == None ? request.target : request.property;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display_;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = property;
    if (request.target == targets) {
        const std::vector<Atom> offered = {targets, utf8};
        XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
    } else if (request.target == utf8) {
        XChangeProperty(display_, request.requestor, property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(copied_.data()), static_cast<int>(copied_.size()));
    } else {
        reply.property = None;
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
}

}  // namespace kit::testing
