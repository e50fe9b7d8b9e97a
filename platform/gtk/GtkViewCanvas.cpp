/*
 * Defines a GtkWidget subclass that forwards measuring, allocation and drawing to a record of
 * hooks. newViewCanvas makes the widget, the owner fills the hooks through viewCanvasHooks, and
 * GTK's later calls reach the owner through them. A hook that is not set yet is skipped. Size
 * changes go through setViewCanvasSize, which makes GTK measure again.
 */
#include "platform/gtk/GtkViewCanvas.h"

namespace kit::gtk {
namespace {

// GObject needs the parent instance as the first member. It allocates this struct itself without
// running C++ constructors, so the hooks are a separate object, made in init and deleted in
// finalize.
struct TalvenorViewCanvas {
    GtkWidget parent;
    ViewCanvasHooks* hooks;
};

struct TalvenorViewCanvasClass {
    GtkWidgetClass parent;
};

// The type's name is the process's, so it carries the app's.
G_DEFINE_TYPE(TalvenorViewCanvas, talvenor_view_canvas, GTK_TYPE_WIDGET)

TalvenorViewCanvas* asCanvas(GtkWidget* widget)
{
    return G_TYPE_CHECK_INSTANCE_CAST(widget, talvenor_view_canvas_get_type(), TalvenorViewCanvas);
}

void talvenor_view_canvas_init(TalvenorViewCanvas* canvas)
{
    canvas->hooks = new ViewCanvasHooks();
    gtk_widget_set_focusable(GTK_WIDGET(canvas), TRUE);
}

// Dispose may run more than once; a second run finds no children left. GTK expects a widget to
// have let go of its children before it is finalized.
void talvenor_view_canvas_dispose(GObject* object)
{
    // Children are the owner's web pages; they leave with the canvas.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object)))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(talvenor_view_canvas_parent_class)->dispose(object);
}

void talvenor_view_canvas_finalize(GObject* object)
{
    delete asCanvas(GTK_WIDGET(object))->hooks;
    G_OBJECT_CLASS(talvenor_view_canvas_parent_class)->finalize(object);
}

// Minimum and natural size are the same, so the canvas does not offer to shrink below what its
// owner set.
void talvenor_view_canvas_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int*, int*)
{
    const auto* hooks = asCanvas(widget)->hooks;
    *minimum = *natural = orientation == GTK_ORIENTATION_HORIZONTAL ? hooks->width : hooks->height;
}

void talvenor_view_canvas_size_allocate(GtkWidget* widget, int, int, int)
{
    if (const auto& allocate = asCanvas(widget)->hooks->allocateChildren)
        allocate();
}

// The parent's snapshot is not called, so a child appears only if the hook draws it.
void talvenor_view_canvas_snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    if (const auto& draw = asCanvas(widget)->hooks->snapshot)
        draw(snapshot);
}

void talvenor_view_canvas_class_init(TalvenorViewCanvasClass* canvasClass)
{
    G_OBJECT_CLASS(canvasClass)->dispose = talvenor_view_canvas_dispose;
    G_OBJECT_CLASS(canvasClass)->finalize = talvenor_view_canvas_finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(canvasClass);
    widgetClass->measure = talvenor_view_canvas_measure;
    widgetClass->size_allocate = talvenor_view_canvas_size_allocate;
    widgetClass->snapshot = talvenor_view_canvas_snapshot;
}

}  // namespace

GtkWidget* newViewCanvas()
{
    return GTK_WIDGET(g_object_new(talvenor_view_canvas_get_type(), nullptr));
}

// The reference is good for as long as the canvas lives.
ViewCanvasHooks& viewCanvasHooks(GtkWidget* canvas)
{
    return *asCanvas(canvas)->hooks;
}

void setViewCanvasSize(GtkWidget* canvas, int width, int height)
{
    auto* hooks = asCanvas(canvas)->hooks;
    // An unchanged size stops here, which spares a needless round of layout.
    if (hooks->width == width && hooks->height == height)
        return;
    hooks->width = width;
    hooks->height = height;
    gtk_widget_queue_resize(canvas);
}

}  // namespace kit::gtk
