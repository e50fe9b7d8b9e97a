#include "platform/ui/TextMeasure.h"

#include "platform/ui/GraphicsBackend.h"

namespace kit {

Size measureAttributedText(const AttributedText& text, double maxWidth)
{
    return GraphicsBackend::shared()->measureAttributedText(text, maxWidth);
}

Size measureText(const std::string& text, const Font& font, double maxWidth, int numberOfLines)
{
    return GraphicsBackend::shared()->measureText(text, font, maxWidth, numberOfLines);
}

}  // namespace kit
