#include "platform/gtk/X11ApplicationId.h"

#include <gtk/gtk.h>
// Last: Xlib defines macros (Status, None, Bool) that other headers' names would run into.
#include <gdk/x11/gdkx.h>

namespace kit::gtk {

void announceApplicationId(GtkWindow* window, const char* applicationId)
{
    if (!applicationId || !gtk_widget_get_realized(GTK_WIDGET(window)))
        return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (GDK_IS_X11_SURFACE(surface))
        gdk_x11_surface_set_utf8_property(surface, "_GTK_APPLICATION_ID", applicationId);
}

}  // namespace kit::gtk
