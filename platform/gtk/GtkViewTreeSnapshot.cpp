/*
 * Composes one frame from back to front: white, slices of kit's layers with the pages between
 * them, then the status bar. A first walk over the view tree lists the visible pages in drawing
 * order with their opacity and clip. The drawing then alternates between a kit slice up to the
 * next page and that page. Kit's layers are drawn in points under a scale transform, while pages
 * and their clips are placed directly in GTK's pixels.
 */
#include "platform/gtk/GtkViewTreeSnapshot.h"

#include <ctime>
#include <vector>

#include "platform/gtk/StatusBarPainter.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace kit::gtk {
namespace {

// A view faded this far is not drawn at all, as the renderer does.
constexpr double invisibleAlpha = 0.01;

// A rect at (10, 20) of 100 by 50 with scale 0.5 becomes (5, 10) of 50 by 25.
graphene_rect_t grapheneRect(const Rect& rect, double scale)
{
    graphene_rect_t scaled;
    graphene_rect_init(&scaled, static_cast<float>(rect.minX() * scale), static_cast<float>(rect.minY() * scale),
                       static_cast<float>(rect.width() * scale), static_cast<float>(rect.height() * scale));
    return scaled;
}

}  // namespace

// A page as it is drawn: its widget, the opacity and the clip (window coordinates) its ancestors give it.
struct GtkViewTreeSnapshot::ShownPage {
    const View* view = nullptr;
    GtkWidget* widget = nullptr;
    double alpha = 1;
    Rect clip;
};

GtkViewTreeSnapshot::GtkViewTreeSnapshot(GtkWidget* canvas, double fit, const Size& size, PageLookup pageShowing)
    : canvas_(canvas), fit_(fit), size_(size), pageShowing_(std::move(pageShowing))
{
}

void GtkViewTreeSnapshot::draw(GtkSnapshot* snapshot, Window* root) const
{
    const GdkRGBA white{1, 1, 1, 1};
    const graphene_rect_t all = grapheneRect({{0, 0}, size_}, fit_);
    gtk_snapshot_append_color(snapshot, &white, &all);
    if (root) {
        // Must come before the walk, which reads the views' places to work out the clips.
        root->layoutIfNeeded();
        std::vector<ShownPage> pages;
        collectPages(*root, 1, root->bounds(), pages);
        const View* after = nullptr;
        // With pages A and B the order is kit up to A, A, kit from A to B, B, kit after B. Without
        // pages the single slice below covers the whole tree.
        for (const auto& page : pages) {
            drawKitSlice(snapshot, *root, after, page.view);
            drawPage(snapshot, page);
            after = page.view;
        }
        drawKitSlice(snapshot, *root, after, nullptr);
    }
    drawStatusBar(snapshot);
}

// Visits a view before its subviews, so the list comes out in drawing order. A hidden or fully
// faded view drops its whole subtree, pages included. Opacity multiplies on the way down: a page
// at 0.5 in a parent at 0.5 is drawn at 0.25.
void GtkViewTreeSnapshot::collectPages(const View& view, double alpha, const Rect& clip, std::vector<ShownPage>& pages) const
{
    const auto shown = view.presentation();
    if (view.isHidden() || shown.alpha < invisibleAlpha)
        return;
    alpha *= shown.alpha;
    if (GtkWidget* widget = pageShowing_(view))
        pages.push_back({&view, widget, alpha, clip});
    // The page above got the clip of its ancestors; a view's own bounds narrow the clip only for
    // its subviews. A null target converts to window coordinates.
    Rect inner = clip;
    if (view.clipsToBounds())
        inner = inner.intersection(view.convertRectTo(view.bounds(), nullptr));
    for (const auto& subview : view.subviews())
        collectPages(*subview, alpha, inner, pages);
}

// Null for `after` starts at the bottom of the tree, null for `before` runs to the top. The
// restore takes the scale off again, since pages are drawn without it.
void GtkViewTreeSnapshot::drawKitSlice(GtkSnapshot* snapshot, Window& root, const View* after, const View* before) const
{
    gtk_snapshot_save(snapshot);
    gtk_snapshot_scale(snapshot, static_cast<float>(fit_), static_cast<float>(fit_));
    const graphene_rect_t bounds = grapheneRect({{0, 0}, size_}, 1);
    cairo_t* cairo = gtk_snapshot_append_cairo(snapshot, &bounds);
    Renderer::drawSlice(root, cairo, after, before);
    // Ends the cairo drawing before the snapshot's state changes.
    cairo_destroy(cairo);
    gtk_snapshot_restore(snapshot);
}

// Pushes and pops must pair up: opacity is pushed last and popped first, and both tests read the
// same unchanged value.
void GtkViewTreeSnapshot::drawPage(GtkSnapshot* snapshot, const ShownPage& page) const
{
    const graphene_rect_t clip = grapheneRect(page.clip, fit_);
    gtk_snapshot_push_clip(snapshot, &clip);
    if (page.alpha < 1)
        gtk_snapshot_push_opacity(snapshot, page.alpha);
    // The child's allocation carries its place and the fit scale.
    gtk_widget_snapshot_child(canvas_, page.widget, snapshot);
    if (page.alpha < 1)
        gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
}

// The frame is in points, so it is scaled the way a kit slice is.
void GtkViewTreeSnapshot::drawStatusBar(GtkSnapshot* snapshot) const
{
    auto& application = Application::shared();
    const Rect frame = application.statusBarFrame();
    if (application.isStatusBarHidden() || frame.isEmpty())
        return;
    gtk_snapshot_save(snapshot);
    gtk_snapshot_scale(snapshot, static_cast<float>(fit_), static_cast<float>(fit_));
    const graphene_rect_t bounds = grapheneRect(frame, 1);
    cairo_t* cairo = gtk_snapshot_append_cairo(snapshot, &bounds);
    StatusBarPainter::draw(cairo, frame, application.statusBarStyle(), std::time(nullptr));
    cairo_destroy(cairo);
    gtk_snapshot_restore(snapshot);
}

}  // namespace kit::gtk
