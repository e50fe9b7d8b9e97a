#include "platform/gtk/GtkPointerEvents.h"

#include <cmath>
#include <optional>

#include "platform/ui/Window.h"

namespace kit::gtk {
namespace {

// State of one canvas, kept between events. `following` is an optional around a pointer because
// the mouse's sequence is itself null: empty means nothing is followed, a held null means the
// mouse. While nothing is followed, `target` is none.
struct PointerRouting {
    GtkWidget* canvas = nullptr;
    GtkPointerEvents::TouchSink sink;
    std::function<double()> fitScale;
    // The finger or button being followed: its sequence (null for the mouse) and where it went.
    std::optional<GdkEventSequence*> following;
    TouchTarget target = TouchTarget::none;
};

// Empty for events that are no part of a touch, other mouse buttons included; routePointer lets
// those through. Motion counts as moved even with no button down, and routePointer drops it
// because nothing is followed.
std::optional<TouchPhase> phaseOf(GdkEvent* event)
{
    switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
        return gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY ? std::optional(TouchPhase::began) : std::nullopt;
    case GDK_BUTTON_RELEASE:
        return gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY ? std::optional(TouchPhase::ended) : std::nullopt;
    case GDK_TOUCH_BEGIN: return TouchPhase::began;
    case GDK_MOTION_NOTIFY:
    case GDK_TOUCH_UPDATE: return TouchPhase::moved;
    case GDK_TOUCH_END: return TouchPhase::ended;
    case GDK_TOUCH_CANCEL: return TouchPhase::cancelled;
    default: return std::nullopt;
    }
}

gboolean routePointer(GtkEventControllerLegacy*, GdkEvent* event, gpointer data)
{
    auto& routing = *static_cast<PointerRouting*>(data);
    const auto phase = phaseOf(event);
    if (!phase)
        return FALSE;
    GdkEventSequence* sequence = gdk_event_get_event_sequence(event);
    if (*phase == TouchPhase::began) {
        // A second finger is not followed; it reaches a page the first one is on (pinching).
        if (routing.following)
            return routing.target == TouchTarget::page ? FALSE : TRUE;
    } else if (!routing.following || *routing.following != sequence) {
        return FALSE;  // hovering, or a finger not followed
    }
    const auto point = GtkPointerEvents::canvasPoint(routing.canvas, event);
    if (!point)
        return FALSE;
    const double fit = routing.fitScale();
    const TouchTarget target = routing.sink(*phase, {point->x / fit, point->y / fit});
    if (*phase == TouchPhase::began) {
        routing.target = target;
        if (target != TouchTarget::none)
            routing.following = sequence;
    }
    const bool toPage = routing.target == TouchTarget::page;
    if (*phase == TouchPhase::ended || *phase == TouchPhase::cancelled) {
        routing.following.reset();
        routing.target = TouchTarget::none;
    }
    return toPage || target == TouchTarget::none ? FALSE : TRUE;
}

Key keyOf(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return Key::left;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return Key::right;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return Key::up;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return Key::down;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return Key::enter;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space: return Key::space;
    case GDK_KEY_Escape: return Key::escape;
    case GDK_KEY_BackSpace: return Key::backspace;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return Key::deleteForward;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return Key::home;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return Key::end;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return Key::tab;
    default: return Key::other;
    }
}

// Before the focused page or field sees a key, a kit view that took the keyboard gets it.
gboolean offerToKeyTaker(GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers, gpointer)
{
    auto window = Window::keyWindow();
    return window && window->sendKey(GtkPointerEvents::keyPressOf(keyval, modifiers)) ? TRUE : FALSE;
}

}  // namespace

void GtkPointerEvents::attach(GtkWidget* canvas, TouchSink sink, std::function<double()> fitScale)
{
    auto* routing = new PointerRouting{canvas, std::move(sink), std::move(fitScale), std::nullopt, TouchTarget::none};
    GtkEventController* controller = gtk_event_controller_legacy_new();
    // Pages are children of the canvas, so only the capture phase shows it their events before
    // they act on them.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    g_signal_connect_data(controller, "event", G_CALLBACK(routePointer), routing,
                          +[](gpointer data, GClosure*) { delete static_cast<PointerRouting*>(data); }, GConnectFlags{});
    // The canvas takes over the controller, so the routing record goes when the controller's
    // connection does.
    gtk_widget_add_controller(canvas, controller);
}

void GtkPointerEvents::attachKeys(GtkWidget* canvas)
{
    GtkEventController* takers = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(takers, GTK_PHASE_CAPTURE);
    g_signal_connect(takers, "key-pressed", G_CALLBACK(offerToKeyTaker), nullptr);
    gtk_widget_add_controller(canvas, takers);
}

KeyPress GtkPointerEvents::keyPressOf(guint keyval, GdkModifierType modifiers)
{
    return {keyOf(keyval), (modifiers & GDK_SHIFT_MASK) != 0, (modifiers & GDK_CONTROL_MASK) != 0,
            static_cast<char32_t>(gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval)))};
}

std::optional<Point> GtkPointerEvents::canvasPoint(GtkWidget* canvas, GdkEvent* event)
{
    double x = 0;
    double y = 0;
    GtkNative* native = gtk_widget_get_native(canvas);
    if (!event || !native)
        return std::nullopt;
    // A wheel notch some devices send (XTEST's, on X11) has no position: the pointer is where it is.
    if (!gdk_event_get_position(event, &x, &y) || std::isnan(x) || std::isnan(y)) {
        // The seat's pointer: the event's own device may be one the server cannot be asked about.
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(canvas));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        GdkSurface* surface = gtk_native_get_surface(native);
        if (!pointer || !surface || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr))
            return std::nullopt;
    }
    double surfaceX = 0;
    double surfaceY = 0;
    gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
    double canvasX = 0;
    double canvasY = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(native), canvas, x - surfaceX, y - surfaceY, &canvasX, &canvasY))
        return std::nullopt;
    return Point{canvasX, canvasY};
}

}  // namespace kit::gtk
