#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace kit::gtk {

// What a view canvas asks of its owner: the size it requests, where its children go and what it
// draws. Set once, right after the canvas is made; the owner outlives the canvas's use of them.
struct ViewCanvasHooks {
    // The size the canvas asks for, in GTK's logical pixels; change it with setViewCanvasSize.
    int width = 1;
    int height = 1;
    // Allocates every child (gtk_widget_allocate) for the canvas's new size.
    std::function<void()> allocateChildren;
    // Draws the whole canvas, the children included (gtk_widget_snapshot_child).
    std::function<void(GtkSnapshot*)> snapshot;
};

// A plain GTK widget that leaves its size, its children's places and all of its drawing to its
// owner (GtkHostWindow), so that kit's layers and the web pages can be drawn in kit's z-order. It
// takes keyboard focus. Main thread.
GtkWidget* newViewCanvas();
ViewCanvasHooks& viewCanvasHooks(GtkWidget* canvas);
void setViewCanvasSize(GtkWidget* canvas, int width, int height);

}  // namespace kit::gtk
