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
    return PANGO_ALIGN_LEFT;
}

}  // namespace

CairoPainter::CairoPainter(cairo_t* cairo)
    : cairo_(cairo_reference(cairo))
{
}

void CairoPainter::addRoundedRect(cairo_t* cairo, const Rect& rect, double cornerRadius)
{
    const double radius = std::clamp(cornerRadius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (radius <= 0) {
        cairo_rectangle(cairo, rect.minX(), rect.minY(), rect.width(), rect.height());
        return;
    }
    constexpr double quarter = std::numbers::pi / 2;
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, rect.maxX() - radius, rect.minY() + radius, radius, -quarter, 0);
    cairo_arc(cairo, rect.maxX() - radius, rect.maxY() - radius, radius, 0, quarter);
    cairo_arc(cairo, rect.minX() + radius, rect.maxY() - radius, radius, quarter, 2 * quarter);
    cairo_arc(cairo, rect.minX() + radius, rect.minY() + radius, radius, 2 * quarter, 3 * quarter);
    cairo_close_path(cairo);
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
    cairo_scale(cr, rect.width() / 2, rect.height() / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);  // the path stays, in device space; the fill must not use the scaled matrix
    setSource(cr, color);
    cairo_fill(cr);
}

void CairoPainter::drawImage(const Image& image, const Rect& rect)
{
    const Size size = image.size();
    if (rect.isEmpty() || size.width <= 0 || size.height <= 0)
        return;
    cairo_t* cr = cairo_.get();
    const Image::Content& content = image.content();
    cairo_save(cr);
    cairo_translate(cr, rect.minX(), rect.minY());
    if (content.svg) {
        // Stretched like a bitmap would be; librsvg then draws the vectors at the device's resolution.
        cairo_scale(cr, rect.width() / size.width, rect.height() / size.height);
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
            cairo_scale(cr, rect.width() / pixelWidth, rect.height() / pixelHeight);
            cairo_set_source_surface(cr, bitmap, 0, 0);
            // Padding keeps the edges sharp when scaling up; the rectangle bounds what is painted.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_new_path(cr);
            cairo_rectangle(cr, 0, 0, pixelWidth, pixelHeight);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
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
        pango_layout_set_width(layout.get(), static_cast<int>(rect.width() * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        if (numberOfLines > 0) {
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

void CairoPainter::fillRoundedRect(const Rect&, const Color&, const CornerRadii&) {}

void CairoPainter::strokeBorders(const Rect&, const BorderSides&, const CornerRadii&) {}

}  // namespace kit
