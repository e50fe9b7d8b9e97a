#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "platform/ui/Geometry.h"

namespace kit {
class View;
class Window;
}  // namespace kit

namespace kit::gtk {

// One frame of the presenter's canvas as a GTK snapshot: kit's layers over white, drawn by the
// Renderer in slices, each page's widget snapshotted between the layers below and above it with its
// ancestors' clip and opacity, and the status bar on top. Made for one frame. Main thread.
class GtkViewTreeSnapshot {
public:
    // The page widget shown at a kit view's place; null for every other view.
    using PageLookup = std::function<GtkWidget*(const View&)>;

    // `fit`: GTK's pixels per point; `size`: the screen in points.
    GtkViewTreeSnapshot(GtkWidget* canvas, double fit, const Size& size, PageLookup pageShowing);
    // Draws `root` (laid out first), or white alone without one.
    void draw(GtkSnapshot* snapshot, Window* root) const;

private:
    struct ShownPage;
    void collectPages(const View& view, double alpha, const Rect& clip, std::vector<ShownPage>& pages) const;
    void drawKitSlice(GtkSnapshot* snapshot, Window& root, const View* after, const View* before) const;
    void drawPage(GtkSnapshot* snapshot, const ShownPage& page) const;
    void drawStatusBar(GtkSnapshot* snapshot) const;

    GtkWidget* canvas_;
    double fit_;
    Size size_;
    PageLookup pageShowing_;
};

}  // namespace kit::gtk
