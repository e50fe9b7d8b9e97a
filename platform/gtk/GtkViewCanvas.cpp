#include "platform/gtk/GtkViewCanvas.h"

namespace kit::gtk {
namespace {

struct ViewCanvas {
    GtkWidget parent;
    ViewCanvasHooks* hooks;
};

struct ViewCanvasClass {
    GtkWidgetClass parent;
};

G_DEFINE_TYPE(ViewCanvas, view_canvas, GTK_TYPE_WIDGET)

ViewCanvas* asCanvas(GtkWidget* widget)
{
    return G_TYPE_CHECK_INSTANCE_CAST(widget, view_canvas_get_type(), ViewCanvas);
}

void view_canvas_init(ViewCanvas* canvas)
{
    canvas->hooks = new ViewCanvasHooks();
    gtk_widget_set_focusable(GTK_WIDGET(canvas), TRUE);
}

void view_canvas_dispose(GObject* object)
{
    // Children are the owner's web pages; they leave with the canvas.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object)))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(view_canvas_parent_class)->dispose(object);
}

void view_canvas_finalize(GObject* object)
{
    delete asCanvas(GTK_WIDGET(object))->hooks;
    G_OBJECT_CLASS(view_canvas_parent_class)->finalize(object);
}

void view_canvas_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int*, int*)
{
    const auto* hooks = asCanvas(widget)->hooks;
    *minimum = *natural = orientation == GTK_ORIENTATION_HORIZONTAL ? hooks->width : hooks->height;
}

void view_canvas_size_allocate(GtkWidget* widget, int, int, int)
{
    if (const auto& allocate = asCanvas(widget)->hooks->allocateChildren)
        allocate();
}

void view_canvas_snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    if (const auto& draw = asCanvas(widget)->hooks->snapshot)
        draw(snapshot);
}

void view_canvas_class_init(ViewCanvasClass* canvasClass)
{
    G_OBJECT_CLASS(canvasClass)->dispose = view_canvas_dispose;
    G_OBJECT_CLASS(canvasClass)->finalize = view_canvas_finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(canvasClass);
    widgetClass->measure = view_canvas_measure;
    widgetClass->size_allocate = view_canvas_size_allocate;
    widgetClass->snapshot = view_canvas_snapshot;
}

}  // namespace

GtkWidget* newViewCanvas()
{
    return GTK_WIDGET(g_object_new(view_canvas_get_type(), nullptr));
}

ViewCanvasHooks& viewCanvasHooks(GtkWidget* canvas)
{
    return *asCanvas(canvas)->hooks;
}

void setViewCanvasSize(GtkWidget* canvas, int width, int height)
{
    auto* hooks = asCanvas(canvas)->hooks;
    if (hooks->width == width && hooks->height == height)
        return;
    hooks->width = width;
    hooks->height = height;
    gtk_widget_queue_resize(canvas);
}

}  // namespace kit::gtk
