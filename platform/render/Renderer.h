#pragma once

#include <cairo.h>

#include <filesystem>

#include "platform/foundation/Result.h"
#include "platform/foundation/Unique.h"

namespace kit {

class View;

// Draws a view tree with cairo: each view's background, corners, clipping and border from its layer,
// its own content through a CairoPainter, then its subviews, as an animation currently shows them
// (the views' presentation values). Headless runs save frames as PNG; the GTK presenter draws into its
// own cairo context. Main thread only.
class Renderer {
public:
    // The root laid out and drawn over opaque white into a new ARGB32 image surface of its size in
    // points times `scale`. Check the surface's status: a size cairo cannot hold gives an error surface.
    static Unique<cairo_surface_t, cairo_surface_destroy> render(View& root, double scale);
    // render(), written to `file` as PNG.
    static Status writePNG(View& root, double scale, const std::filesystem::path& file);

    // Draws the tree (already laid out) with the root's top left corner at the context's current
    // origin, in the context's current units; nothing is drawn beneath it.
    static void draw(View& root, cairo_t* cairo);

    // Draws one slice of the tree's paint order, for a presenter that draws some views' own content
    // itself (web pages) between the slices: everything painted after `after`'s own content (from the
    // start when null) and before `before`'s own content (to the end when null). Neither view's own
    // content is drawn; their subviews and the ancestors' clipping and opacity are, in every slice.
    static void drawSlice(View& root, cairo_t* cairo, const View* after, const View* before);
};

}  // namespace kit
