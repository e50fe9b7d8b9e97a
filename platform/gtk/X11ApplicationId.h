#pragma once

typedef struct _GtkWindow GtkWindow;

namespace kit::gtk {

// Names a window's application to an X11 desktop when the window was shown before it joined the
// application: GTK writes _GTK_APPLICATION_ID, which GNOME Shell matches windows with their desktop
// entries by first, only as it realizes a window. Nothing on other displays (Wayland takes the app id
// from the program's name). Main thread.
void announceApplicationId(GtkWindow* window, const char* applicationId);

}  // namespace kit::gtk
