#include "platform/ui/TextMeasure.h"

#include "platform/ui/GraphicsBackend.h"

namespace kit {

Size measureAttributedText(const AttributedText& text, double maxWidth)
{
    return GraphicsBackend::shared()->measureAttributedText(text, maxWidth);
}

Rect caretRectInText(const AttributedText& text, double maxWidth, std::size_t offset)
{
    return GraphicsBackend::shared()->caretRectInText(text, maxWidth, offset);
}

std::size_t textOffsetAt(const AttributedText& text, double maxWidth, const Point& point)
{
    return GraphicsBackend::shared()->textOffsetAt(text, maxWidth, point);
}

Size measureText(const std::string& text, const Font& font, double maxWidth, int numberOfLines)
{
    return GraphicsBackend::shared()->measureText(text, font, maxWidth, numberOfLines);
}

}  // namespace kit
