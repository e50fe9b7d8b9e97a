#include "platform/gtk/X11Keyboard.h"

#include <gtk/gtk.h>
// Last: Xlib defines macros (Status, None, Bool) that other headers' names would run into.
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

#include "platform/foundation/Log.h"

namespace kit::gtk {

bool pressKeysThroughTheDisplay(GtkWindow* window, const std::vector<std::string>& keysyms)
{
    GdkDisplay* display = window ? gtk_widget_get_display(GTK_WIDGET(window)) : nullptr;
    GdkSurface* surface = window && gtk_widget_get_realized(GTK_WIDGET(window)) ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
    if (!display || !GDK_IS_X11_DISPLAY(display) || !surface) {
        log::warn("keyboard: no X11 window to type into");
        return false;
    }
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(xdisplay, &event, &error, &major, &minor)) {
        log::warn("keyboard: the X server has no XTEST; nothing is typed");
        return false;
    }
    XSetInputFocus(xdisplay, gdk_x11_surface_get_xid(surface), RevertToParent, CurrentTime);
    for (const auto& name : keysyms) {
        const KeySym symbol = XStringToKeysym(name.c_str());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(xdisplay, symbol);
        if (!code) {
            log::warn("keyboard: no key types \"{}\"; left out", name);
            continue;
        }
        XTestFakeKeyEvent(xdisplay, code, True, CurrentTime);
        XTestFakeKeyEvent(xdisplay, code, False, CurrentTime);
    }
    XFlush(xdisplay);
    return true;
}

}  // namespace kit::gtk
