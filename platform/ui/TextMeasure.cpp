#include "platform/ui/TextMeasure.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "platform/render/FontResolution.h"

namespace kit {
namespace {

PangoContext* measuringContext()
{
    // One per thread: pango contexts are not thread-safe. Set up as the painter's, so that what is
    // measured here is what gets drawn.
    thread_local Unique<PangoContext, g_object_unref> context = [] {
        ensureFontConfiguration();
        PangoFontMap* fontMap = pango_cairo_font_map_get_default();
        Unique<PangoContext, g_object_unref> made(pango_font_map_create_context(fontMap));
        configureTextContext(made.get());
        return made;
    }();
    return context.get();
}

}  // namespace

Size measureText(const std::string& text, const Font& font, double maxWidth, int numberOfLines)
{
    if (text.empty())
        return {0, 0};
    Unique<PangoLayout, g_object_unref> layout(pango_layout_new(measuringContext()));
    const auto description = pangoDescription(font);
    pango_layout_set_font_description(layout.get(), description.get());
    pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
    if (maxWidth > 0) {
        pango_layout_set_width(layout.get(), static_cast<int>(maxWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    if (numberOfLines > 0) {
        pango_layout_set_height(layout.get(), -numberOfLines);
        pango_layout_set_ellipsize(layout.get(), maxWidth > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return {std::ceil(static_cast<double>(logical.width) / PANGO_SCALE),
            std::ceil(static_cast<double>(logical.height) / PANGO_SCALE)};
}

}  // namespace kit
