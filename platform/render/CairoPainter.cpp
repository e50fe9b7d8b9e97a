#include "platform/render/CairoPainter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Log.h"
#include "platform/render/AttributedTextLayout.h"
#include "platform/render/FontResolution.h"
#include "platform/render/ImageContent.h"
#include "platform/render/RoundedCorners.h"

namespace kit {
namespace {

void setSource(cairo_t* cairo, const Color& color)
{
    cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
}

PangoAlignment pangoAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::left: return PANGO_ALIGN_LEFT;
    case TextAlignment::center: return PANGO_ALIGN_CENTER;
    case TextAlignment::right: return PANGO_ALIGN_RIGHT;
    }
    // Reached only by a value outside the enumerators.
    return PANGO_ALIGN_LEFT;
}

bool drawable(const Rect& rect)
{
    return std::isfinite(rect.minX()) && std::isfinite(rect.minY()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height()) && !rect.isEmpty();
}

// Each side's width, none negative, shrunk so that opposite sides together fit the rectangle.
EdgeInsets borderWidths(const Rect& rect, const BorderSides& sides)
{
    auto width = [](const BorderSides::Side& side) { return std::isfinite(side.width) ? std::max(side.width, 0.0) : 0.0; };
    EdgeInsets widths{width(sides.top), width(sides.left), width(sides.bottom), width(sides.right)};
    if (const double across = widths.left + widths.right; across > rect.width()) {
        widths.left *= rect.width() / across;
        widths.right *= rect.width() / across;
    }
    if (const double down = widths.top + widths.bottom; down > rect.height()) {
        widths.top *= rect.height() / down;
        widths.bottom *= rect.height() / down;
    }
    return widths;
}

// The inner end of the line where two sides meet at `corner`: from the corner along (across, down),
// the widths of the sides, scaled until it reaches the inner edge of the corner's rounding or of the
// border, whichever lies further in, on one axis. `inwards` signs say which way is in.
Point cornerSplit(Point corner, double inwardsX, double inwardsY, double across, double down, Size rounding)
{
    const double reachX = std::max(across, rounding.width);
    const double reachY = std::max(down, rounding.height);
    double scale = 0;
    if (across <= 0 && down <= 0)
        return {corner.x + inwardsX * reachX, corner.y + inwardsY * reachY};
    if (across <= 0)
        scale = reachY / down;
    else if (down <= 0)
        scale = reachX / across;
    else
        scale = std::min(reachX / across, reachY / down);
    return {corner.x + inwardsX * scale * across, corner.y + inwardsY * scale * down};
}

}  // namespace

// Takes its own reference, which the member's destructor gives back, so the caller still owns and
// releases its own.
CairoPainter::CairoPainter(cairo_t* cairo)
    : cairo_(cairo_reference(cairo))
{
}

void CairoPainter::addRoundedRect(cairo_t* cairo, const Rect& rect, double cornerRadius)
{
    addRoundedRect(cairo, rect, CornerRadii::all(cornerRadius));
}

void CairoPainter::addRoundedRect(cairo_t* cairo, const Rect& rect, const CornerRadii& radii)
{
    RoundedCorners::of(radii).fittedTo(rect).addPath(cairo, rect);
}

void CairoPainter::fillRect(const Rect& rect, const Color& color, double cornerRadius)
{
    if (rect.isEmpty())
        return;
    cairo_t* cr = cairo_.get();
    cairo_new_path(cr);
    addRoundedRect(cr, rect, cornerRadius);
    setSource(cr, color);
    cairo_fill(cr);
}

void CairoPainter::strokeRect(const Rect& rect, const Color& color, double lineWidth, double cornerRadius)
{
    if (rect.isEmpty() || lineWidth <= 0)
        return;
    cairo_t* cr = cairo_.get();
    // The line width is part of the context's state, so the save and restore keep it from leaking
    // into later strokes.
    cairo_save(cr);
    cairo_new_path(cr);
    addRoundedRect(cr, rect, cornerRadius);
    setSource(cr, color);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void CairoPainter::fillEllipse(const Rect& rect, const Color& color)
{
    if (rect.isEmpty())
        return;
    cairo_t* cr = cairo_.get();
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_translate(cr, rect.midX(), rect.midY());
    // Maps the unit circle onto the rectangle: 40 by 20 scales by 20 and 10 around the centre. A
    // zero factor would put the context into an error state, so empty rectangles must have
    // returned before this.
    cairo_scale(cr, rect.width() / 2, rect.height() / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);  // the path stays, in device space; the fill must not use the scaled matrix
    setSource(cr, color);
    cairo_fill(cr);
}

void CairoPainter::drawImage(const Image& image, const Rect& rect)
{
    const Size size = image.size();
    // The image's size is a divisor below, so a zero width or height has to stop here.
    if (rect.isEmpty() || size.width <= 0 || size.height <= 0)
        return;
    cairo_t* cr = cairo_.get();
    const Image::Content& content = image.content();
    cairo_save(cr);
    cairo_translate(cr, rect.minX(), rect.minY());
    if (content.svg) {
        // Stretched like a bitmap would be; librsvg then draws the vectors at the device's resolution.
        cairo_scale(cr, rect.width() / size.width, rect.height() / size.height);
        // The viewport is the image's own size, and the scale above does the stretching: a 24 by
        // 24 image in a 48 by 24 rectangle is drawn twice as wide.
        const RsvgRectangle viewport{0, 0, size.width, size.height};
        GError* error = nullptr;
        if (!rsvg_handle_render_document(content.svg.get(), cr, &viewport, &error)) {
            const Unique<GError, g_error_free> owned(error);
            log::warn("render: could not draw the image \"{}\": {}", image.name(),
                      owned ? owned->message : "unknown error");
        }
    } else if (content.bitmap) {
        cairo_surface_t* bitmap = content.bitmap.get();
        const int pixelWidth = cairo_image_surface_get_width(bitmap);
        const int pixelHeight = cairo_image_surface_get_height(bitmap);
        if (pixelWidth > 0 && pixelHeight > 0) {
            // Scales from pixels, not from the image's size in points, so a bitmap 48 pixels wide
            // fills a 24 point rectangle at 0.5. This must come before the source is set, because
            // cairo fixes a source to the matrix in force at that moment.
            cairo_scale(cr, rect.width() / pixelWidth, rect.height() / pixelHeight);
            cairo_set_source_surface(cr, bitmap, 0, 0);
            // Padding keeps the edges sharp when scaling up; the rectangle bounds what is painted.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            // Extend and filter belong to the current source pattern, so they can only be set once
            // the surface is the source.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_new_path(cr);
            cairo_rectangle(cr, 0, 0, pixelWidth, pixelHeight);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

void CairoPainter::drawImage(const Image& image, const Rect& rect, const Color& tint)
{
    cairo_t* cr = cairo_.get();
    cairo_push_group(cr);
    drawImage(image, rect);
    Unique<cairo_pattern_t, cairo_pattern_destroy> shape(cairo_pop_group(cr));
    setSource(cr, tint);
    cairo_mask(cr, shape.get());
}

PangoContext* CairoPainter::textContext()
{
    if (!textContext_) {
        ensureFontConfiguration();
        textContext_ = GRef<PangoContext>::adopt(pango_cairo_create_context(cairo_.get()));
        configureTextContext(textContext_.get());
    }
    // Follows the current transform, so glyphs are rasterised at the target's resolution.
    pango_cairo_update_context(cairo_.get(), textContext_.get());
    return textContext_.get();
}

void CairoPainter::drawText(const std::string& text, const Font& font, const Color& color, const Rect& rect,
                            TextAlignment alignment, int numberOfLines)
{
    if (text.empty())
        return;
    cairo_t* cr = cairo_.get();
    const auto layout = GRef<PangoLayout>::adopt(pango_layout_new(textContext()));
    const auto description = pangoDescription(font);
    pango_layout_set_font_description(layout.get(), description.get());
    pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
    pango_layout_set_alignment(layout.get(), pangoAlignment(alignment));
    if (rect.width() > 0) {
        // Pango counts in 1/1024 of a unit, so 100 points become 102400. With no width set, lines
        // break only at the text's own line breaks, and numberOfLines has no effect.
        pango_layout_set_width(layout.get(), static_cast<int>(rect.width() * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        if (numberOfLines > 0) {
            // A negative height is pango's way to give a number of lines per paragraph instead of
            // a distance. It works only together with a width and an ellipsize mode.
            pango_layout_set_height(layout.get(), -numberOfLines);
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        } else if (rect.height() > 0) {
            // Any number of lines, as many as the rectangle holds; the last one shown ends in an ellipsis.
            pango_layout_set_height(layout.get(), static_cast<int>(rect.height() * PANGO_SCALE));
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        }
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    const double textHeight = static_cast<double>(logical.height) / PANGO_SCALE;
    // Centres the text vertically: 20 high in a rectangle 40 high starting at 10, it begins at 20.
    // Text taller than the rectangle sticks out equally above and below. Subtracting the logical y
    // makes up for a layout whose extents do not start at 0.
    const double top = rect.minY() + (rect.height() - textHeight) / 2 - static_cast<double>(logical.y) / PANGO_SCALE;

    cairo_save(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, rect.minX(), top);
    setSource(cr, color);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

void CairoPainter::drawAttributedText(const AttributedText& text, const Rect& rect)
{
    if (text.empty() || !std::isfinite(rect.minX()) || !std::isfinite(rect.minY()))
        return;
    // Laid out exactly as measured; lines beyond the rectangle's height still show, as a text's do
    // unless its view clips.
    const auto laid = AttributedTextLayout::make(textContext(), text, rect.width());
    if (!laid.layout)
        return;
    cairo_t* cr = cairo_.get();
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, rect.minX(), rect.minY() - laid.top);
    pango_cairo_show_layout(cr, laid.layout.get());
    cairo_restore(cr);
}

void CairoPainter::fillRoundedRect(const Rect& rect, const Color& color, const CornerRadii& radii)
{
    if (!drawable(rect))
        return;
    cairo_t* cr = cairo_.get();
    cairo_new_path(cr);
    RoundedCorners::of(radii).fittedTo(rect).addPath(cr, rect);
    setSource(cr, color);
    cairo_fill(cr);
}

void CairoPainter::strokeBorders(const Rect& rect, const BorderSides& sides, const CornerRadii& radii)
{
    if (!drawable(rect) || sides.isEmpty())
        return;
    const EdgeInsets widths = borderWidths(rect, sides);
    const RoundedCorners outer = RoundedCorners::of(radii).fittedTo(rect);
    const Rect innerRect = rect.inset(widths);
    const RoundedCorners inner = outer.inset(widths).fittedTo(innerRect);

    cairo_t* cr = cairo_.get();
    cairo_save(cr);
    // The ring between the outline and the border's inner edge.
    auto addRing = [&] {
        cairo_new_path(cr);
        outer.addPath(cr, rect);
        if (!innerRect.isEmpty())
            inner.addPath(cr, innerRect);
    };
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);

    const struct {
        const BorderSides::Side& side;
        double width;
    } all[] = {{sides.top, widths.top}, {sides.right, widths.right}, {sides.bottom, widths.bottom},
               {sides.left, widths.left}};
    const BorderSides::Side* first = nullptr;
    bool oneColor = true;
    for (const auto& each : all) {
        if (each.width <= 0)
            continue;
        if (!first)
            first = &each.side;
        else if (!(each.side.color == first->color))
            oneColor = false;
    }
    if (oneColor) {
        addRing();
        setSource(cr, first->color);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }

    // Sides of different colours meet on a line from each outer corner inwards, in the direction the
    // two widths give (the diagonal of a square corner), far enough to cross the rounded part too.
    const Point topLeft{rect.minX(), rect.minY()}, topRight{rect.maxX(), rect.minY()};
    const Point bottomRight{rect.maxX(), rect.maxY()}, bottomLeft{rect.minX(), rect.maxY()};
    const Point splitTopLeft = cornerSplit(topLeft, 1, 1, widths.left, widths.top, outer.topLeft);
    const Point splitTopRight = cornerSplit(topRight, -1, 1, widths.right, widths.top, outer.topRight);
    const Point splitBottomRight = cornerSplit(bottomRight, -1, -1, widths.right, widths.bottom, outer.bottomRight);
    const Point splitBottomLeft = cornerSplit(bottomLeft, 1, -1, widths.left, widths.bottom, outer.bottomLeft);
    const Point wedges[4][4] = {
        {topLeft, topRight, splitTopRight, splitTopLeft},
        {topRight, bottomRight, splitBottomRight, splitTopRight},
        {bottomRight, bottomLeft, splitBottomLeft, splitBottomRight},
        {bottomLeft, topLeft, splitTopLeft, splitBottomLeft},
    };
    for (int i = 0; i < 4; ++i) {
        if (all[i].width <= 0)
            continue;
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_move_to(cr, wedges[i][0].x, wedges[i][0].y);
        for (int j = 1; j < 4; ++j)
            cairo_line_to(cr, wedges[i][j].x, wedges[i][j].y);
        cairo_close_path(cr);
        cairo_clip(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        addRing();
        setSource(cr, all[i].side.color);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

}  // namespace kit
