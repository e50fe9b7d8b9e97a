#include "platform/render/AttributedTextLayout.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

#include "platform/foundation/Unique.h"
#include "platform/render/FontResolution.h"
#include "platform/ui/Font.h"

namespace kit {
namespace {

// Bounds that keep absurd styles within what pango's integer units hold.
constexpr double largestFontSize = 1000;
constexpr double smallestFontSize = 1;
constexpr double largestSpacing = 1000;
constexpr double largestLineHeight = 10000;
constexpr double widestLayout = 1e6;
constexpr std::size_t longestText = 1u << 28;

// Breaks inside the text become line separators: pango limits lines per paragraph, numberOfLines
// counts them over the whole text, so the text is laid out as one paragraph.
constexpr std::string_view lineSeparator = "\u2028";

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

guint16 channel(double value)
{
    return static_cast<guint16>(std::lround(std::clamp(finiteOr(value, 0), 0.0, 1.0) * 65535));
}

// pango reads an alpha of 0 as "not set" and draws opaque; 1 in 65535 is as good as transparent.
guint16 alpha(double value)
{
    return std::max<guint16>(1, channel(value));
}

void add(PangoAttrList* list, PangoAttribute* attribute, std::size_t start, std::size_t end)
{
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attribute);
}

// The span's text as valid UTF-8 (pango refuses anything else), every line break a line separator.
void appendParagraphText(std::string& out, const std::string& text)
{
    const Unique<gchar, g_free> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    const std::string_view in(valid.get());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
            continue;  // \r\n is one break
        if (in[i] == '\n' || in[i] == '\r') {
            out += lineSeparator;
        } else if (in.substr(i, 3) == "\u2029") {
            out += lineSeparator;
            i += 2;
        } else if (in.substr(i, 2) == "\u0085") {
            out += lineSeparator;
            i += 1;
        } else {
            out += in[i];
        }
    }
}

double letterSpacing(const AttributedText::Span& span)
{
    return std::clamp(finiteOr(span.letterSpacing, 0), -largestSpacing, largestSpacing);
}

void addSpanAttributes(PangoAttrList* list, const AttributedText::Span& span, std::size_t start, std::size_t end)
{
    static const std::string systemFamily = Font::systemFont(1)->name();
    const AttributedText::Span defaults;
    const std::string& family = span.fontFamily.empty() ? systemFamily : span.fontFamily;
    add(list, pango_attr_family_new(family.c_str()), start, end);
    const double size = std::clamp(finiteOr(span.fontSize, defaults.fontSize), smallestFontSize, largestFontSize);
    add(list, pango_attr_size_new_absolute(static_cast<int>(std::lround(size * PANGO_SCALE))), start, end);
    add(list, pango_attr_weight_new(static_cast<PangoWeight>(std::clamp(span.fontWeight, 100, 900))), start, end);
    add(list, pango_attr_style_new(span.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL), start, end);
    const Color& color = span.color;
    add(list, pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)), start, end);
    add(list, pango_attr_foreground_alpha_new(alpha(color.alpha)), start, end);
    if (span.backgroundColor) {
        const Color& background = *span.backgroundColor;
        add(list, pango_attr_background_new(channel(background.red), channel(background.green), channel(background.blue)),
            start, end);
        add(list, pango_attr_background_alpha_new(alpha(background.alpha)), start, end);
    }
    if (span.underline)
        add(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
    if (span.strikethrough)
        add(list, pango_attr_strikethrough_new(TRUE), start, end);
    const double spacing = letterSpacing(span);
    if (spacing != 0)
        add(list, pango_attr_letter_spacing_new(static_cast<int>(std::lround(spacing * PANGO_SCALE))), start, end);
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

PangoEllipsizeMode pangoEllipsize(AttributedText::Ellipsize mode)
{
    switch (mode) {
    case AttributedText::Ellipsize::tail: return PANGO_ELLIPSIZE_END;
    case AttributedText::Ellipsize::head: return PANGO_ELLIPSIZE_START;
    case AttributedText::Ellipsize::middle: return PANGO_ELLIPSIZE_MIDDLE;
    case AttributedText::Ellipsize::clip: return PANGO_ELLIPSIZE_NONE;
    }
    return PANGO_ELLIPSIZE_END;
}

// Where the text is cut so that it holds no more than `lines` lines: after the last line shown when the
// rest is clipped, else at the end of its paragraph, whose rest pango then ellipsizes into that line.
// A paragraph that ends on the last line shown is cut at its break, without an ellipsis.
std::size_t cutAfterLines(PangoLayout* layout, const std::string& text, int lines, bool clip)
{
    const PangoLayoutLine* last = pango_layout_get_line_readonly(layout, lines - 1);
    if (!last)
        return text.size();
    const auto start = static_cast<std::size_t>(last->start_index);
    if (clip)
        return start + static_cast<std::size_t>(last->length);
    const std::size_t separator = std::min(text.find(lineSeparator, start), text.find('\n', start));
    return std::min(separator, text.size());
}

}  // namespace

AttributedTextLayout AttributedTextLayout::make(PangoContext* context, const AttributedText& text, double width)
{
    AttributedTextLayout made;
    if (text.empty() || !context)
        return made;

    std::string all;
    const Unique<PangoAttrList, pango_attr_list_unref> attributes(pango_attr_list_new());
    const AttributedText::Span* lastSpan = nullptr;
    double widestSpacing = 0;
    for (const auto& span : text.spans) {
        if (span.text.empty() || all.size() + span.text.size() > longestText)
            continue;
        const std::size_t start = all.size();
        appendParagraphText(all, span.text);
        addSpanAttributes(attributes.get(), span, start, all.size());
        lastSpan = &span;
        widestSpacing = std::max(widestSpacing, letterSpacing(span));
    }
    if (!lastSpan)
        return made;
    // A break that ends the text still adds an empty last line, as it does in a text view.
    if (all.ends_with(lineSeparator))
        all.replace(all.size() - lineSeparator.size(), lineSeparator.size(), "\n");
    const double lineHeight = finiteOr(text.lineHeight, 0);
    if (lineHeight > 0) {
        const int height = static_cast<int>(std::lround(std::min(lineHeight, largestLineHeight) * PANGO_SCALE));
        add(attributes.get(), pango_attr_line_height_new_absolute(height), 0, all.size());
    }

    auto layout = GRef<PangoLayout>::adopt(pango_layout_new(context));
    // The font of what has no span: the empty line after a final break.
    const double baseSize =
        std::clamp(finiteOr(lastSpan->fontSize, AttributedText::Span{}.fontSize), smallestFontSize, largestFontSize);
    const auto base = pangoDescription(lastSpan->fontFamily.empty() ? *Font::systemFont(baseSize)
                                                                     : Font(lastSpan->fontFamily, baseSize));
    pango_layout_set_font_description(layout.get(), base.get());
    pango_layout_set_attributes(layout.get(), attributes.get());
    pango_layout_set_alignment(layout.get(), pangoAlignment(text.alignment));
    const bool bounded = std::isfinite(width) && width > 0 && width <= widestLayout;
    if (bounded) {
        pango_layout_set_width(layout.get(), static_cast<int>(std::lround(width * PANGO_SCALE)));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(layout.get(), all.c_str(), static_cast<int>(all.size()));

    const int lines = text.numberOfLines;
    if (lines > 0 && pango_layout_get_line_count(layout.get()) > lines) {
        const bool clip = text.ellipsize == AttributedText::Ellipsize::clip;
        all.resize(cutAfterLines(layout.get(), all, lines, clip));
        if (bounded && !clip) {
            pango_layout_set_ellipsize(layout.get(), pangoEllipsize(text.ellipsize));
            pango_layout_set_height(layout.get(), -lines);
        }
        pango_layout_set_text(layout.get(), all.c_str(), static_cast<int>(all.size()));
    }

    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    // pango leaves the letter spacing at a line's ends out of its extents, yet wraps a line only when it
    // does not fit with it.
    made.size = {std::ceil(static_cast<double>(logical.width) / PANGO_SCALE + widestSpacing),
                 std::ceil(static_cast<double>(logical.height) / PANGO_SCALE)};
    // An ellipsized line fills the width it was cut to; a narrower rectangle would cut it elsewhere.
    if (bounded && (made.size.width > width || pango_layout_is_ellipsized(layout.get())))
        made.size.width = width;
    made.top = static_cast<double>(logical.y) / PANGO_SCALE;
    made.layout = std::move(layout);
    return made;
}

}  // namespace kit
