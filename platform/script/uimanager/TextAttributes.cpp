#include "platform/script/uimanager/TextAttributes.h"

#include <string>

#include "platform/foundation/Log.h"
#include "platform/script/views/PropValues.h"

namespace kit::TextAttributes {
namespace {

using PropValues::prop;

}  // namespace

AttributedText::Span spanStyle(const AttributedText::Span& inherited, const Value& props)
{
    AttributedText::Span span = inherited;
    span.text.clear();
    if (const auto family = PropValues::text(prop(props, "fontFamily")))
        span.fontFamily = *family;
    if (const auto size = PropValues::number(prop(props, "fontSize")); size && *size > 0)
        span.fontSize = *size;
    if (const auto weight = PropValues::fontWeight(prop(props, "fontWeight")))
        span.fontWeight = *weight;
    if (const auto style = PropValues::text(prop(props, "fontStyle")))
        span.italic = *style == "italic";
    if (const auto color = PropValues::color(prop(props, "color")))
        span.color = *color;
    if (const auto spacing = PropValues::number(prop(props, "letterSpacing")))
        span.letterSpacing = *spacing;
    if (const auto line = PropValues::text(prop(props, "textDecorationLine"))) {
        span.underline = line->find("underline") != std::string::npos;
        span.strikethrough = line->find("line-through") != std::string::npos;
    }
    return span;
}

void applyParagraphProps(AttributedText& text, const Value& props)
{
    if (const auto align = PropValues::text(prop(props, "textAlign"))) {
        if (*align == "center")
            text.alignment = TextAlignment::center;
        else if (*align == "right")
            text.alignment = TextAlignment::right;
        else
            text.alignment = TextAlignment::left;
    }
    if (const auto height = PropValues::number(prop(props, "lineHeight")); height && *height > 0)
        text.lineHeight = *height;
    if (const auto lines = PropValues::number(prop(props, "numberOfLines")); lines && *lines >= 0)
        text.numberOfLines = static_cast<int>(*lines);
    if (const auto mode = PropValues::text(prop(props, "ellipsizeMode"))) {
        if (*mode == "head")
            text.ellipsize = AttributedText::Ellipsize::head;
        else if (*mode == "middle")
            text.ellipsize = AttributedText::Ellipsize::middle;
        else if (*mode == "clip")
            text.ellipsize = AttributedText::Ellipsize::clip;
        else
            text.ellipsize = AttributedText::Ellipsize::tail;
    }
}

}  // namespace kit::TextAttributes
