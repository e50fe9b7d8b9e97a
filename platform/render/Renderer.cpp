#include "platform/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/render/CairoPainter.h"
#include "platform/ui/View.h"

namespace kit {
namespace {

// An alpha that rounds to nothing in 8-bit colour draws nothing.
constexpr double invisibleAlpha = 0.5 / 255;

// Which part of the paint order is drawn: from just after `after`'s own content (from the start when
// null) until `before`'s own content.
struct Slice {
    const View* after = nullptr;
    const View* before = nullptr;
    bool started = after == nullptr;
    bool ended = false;

    bool drawing() const { return started && !ended; }
};

// Draws one view and its subtree. The context's user space is the superview's own coordinates.
void drawView(const View& view, cairo_t* cairo, CairoPainter& painter, Slice& slice, bool isRoot)
{
    if (slice.ended)
        return;
    const View::Presentation shown = view.presentation();
    if (view.isHidden() || shown.alpha < invisibleAlpha || !shown.transform.inverted())
        return;
    const Rect bounds(view.bounds().origin, shown.size);
    const Layer& layer = view.layer();

    cairo_save(cairo);
    // Into the view's own coordinates: the transform works about the centre, where the middle of its
    // bounds lies.
    if (!isRoot) {
        const Transform& t = shown.transform;
        cairo_translate(cairo, shown.center.x, shown.center.y);
        cairo_matrix_t matrix;
        cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cairo, &matrix);
        cairo_translate(cairo, -shown.size.width / 2, -shown.size.height / 2);
    }
    cairo_translate(cairo, -bounds.minX(), -bounds.minY());
    const bool translucent = shown.alpha < 1;
    if (translucent)
        cairo_push_group(cairo);

    if (&view == slice.before)
        slice.ended = true;
    const bool drawsOwnContent = slice.drawing() && &view != slice.after;
    if (&view == slice.after)
        slice.started = true;

    const CornerRadii corners = layer.cornerRadii.value_or(CornerRadii::all(layer.cornerRadius));
    if (drawsOwnContent && layer.backgroundColor && layer.backgroundColor->alpha > 0)
        painter.fillRoundedRect(bounds, *layer.backgroundColor, corners);

    if (layer.masksToBounds) {
        cairo_new_path(cairo);
        CairoPainter::addRoundedRect(cairo, bounds, corners);
        cairo_clip(cairo);
    }
    // A view's own drawing never leaves its bounds, clipped or not (as with a backing store).
    if (drawsOwnContent) {
        cairo_save(cairo);
        cairo_new_path(cairo);
        cairo_rectangle(cairo, bounds.minX(), bounds.minY(), bounds.width(), bounds.height());
        cairo_clip(cairo);
        view.draw(painter);
        cairo_restore(cairo);
    }

    for (const auto& subview : view.subviews())
        drawView(*subview, cairo, painter, slice, false);

    // The border lies inside the bounds, above the content and the subviews.
    if (slice.drawing() && layer.borderWidth > 0 && layer.borderColor.alpha > 0) {
        const BorderSides::Side side{layer.borderWidth, layer.borderColor};
        painter.strokeBorders(bounds, {side, side, side, side}, corners);
    }

    if (translucent) {
        cairo_pop_group_to_source(cairo);
        cairo_paint_with_alpha(cairo, shown.alpha);
    }
    cairo_restore(cairo);
}

int pixels(double points, double scale)
{
    // A hair below a whole pixel is that pixel, not one more (100 * 1.1 is 110.00000000000001).
    return static_cast<int>(std::max(0.0, std::ceil(points * scale - 1e-6)));
}

}  // namespace

void Renderer::draw(View& root, cairo_t* cairo)
{
    drawSlice(root, cairo, nullptr, nullptr);
}

void Renderer::drawSlice(View& root, cairo_t* cairo, const View* after, const View* before)
{
    CairoPainter painter(cairo);
    Slice slice{after, before};
    drawView(root, cairo, painter, slice, true);
}

Unique<cairo_surface_t, cairo_surface_destroy> Renderer::render(View& root, double scale)
{
    root.layoutIfNeeded();
    if (!(scale > 0)) {
        log::warn("render: scale {} is not positive; drawing at 1", scale);
        scale = 1;
    }
    const Size size = root.presentation().size;
    Unique<cairo_surface_t, cairo_surface_destroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(size.width, scale), pixels(size.height, scale)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return surface;
    Unique<cairo_t, cairo_destroy> cairo(cairo_create(surface.get()));
    cairo_set_source_rgb(cairo.get(), 1, 1, 1);
    cairo_paint(cairo.get());
    cairo_scale(cairo.get(), scale, scale);
    draw(root, cairo.get());
    cairo.reset();
    cairo_surface_flush(surface.get());
    return surface;
}

Status Renderer::writePNG(View& root, double scale, const std::filesystem::path& file)
{
    const auto surface = render(root, scale);
    if (const cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS)
        return Status::failure("could not draw the view tree: " + std::string(cairo_status_to_string(status)));
    if (const cairo_status_t status = cairo_surface_write_to_png(surface.get(), file.c_str());
        status != CAIRO_STATUS_SUCCESS)
        return Status::failure("could not write " + file.string() + ": " + cairo_status_to_string(status));
    return Done{};
}

}  // namespace kit
