#include "platform/gtk/GtkScrollEvents.h"

#include "platform/gtk/GtkPointerEvents.h"

#include <optional>

namespace kit::gtk {
namespace {

// One notch of a wheel: about three lines of text.
constexpr double pointsPerNotch = 50;

struct ScrollRouting {
    GtkWidget* canvas = nullptr;
    GtkScrollEvents::ScrollSink sink;
    std::function<double()> fitScale;
};

gboolean routeScroll(GtkEventControllerScroll* controller, double dx, double dy, gpointer data)
{
    auto& routing = *static_cast<ScrollRouting*>(data);
    const auto point = GtkPointerEvents::canvasPoint(routing.canvas, gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller)));
    if (!point)
        return FALSE;
    const double fit = routing.fitScale();
    const bool wheel = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL;
    const Point delta = wheel ? Point{dx * pointsPerNotch, dy * pointsPerNotch} : Point{dx / fit, dy / fit};
    return routing.sink({point->x / fit, point->y / fit}, delta) ? TRUE : FALSE;
}

}  // namespace

void GtkScrollEvents::attach(GtkWidget* canvas, ScrollSink sink, std::function<double()> fitScale)
{
    auto* routing = new ScrollRouting{canvas, std::move(sink), std::move(fitScale)};
    GtkEventController* controller = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    g_signal_connect_data(controller, "scroll", G_CALLBACK(routeScroll), routing,
                          +[](gpointer data, GClosure*) { delete static_cast<ScrollRouting*>(data); }, GConnectFlags{});
    gtk_widget_add_controller(canvas, controller);
}

}  // namespace kit::gtk
