#pragma once

#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextAlignment.h"

namespace kit {

class Image;

// What a view may draw with, in its own coordinates (points). The renderer supplies one; views know
// nothing of the drawing library behind it.
class Painter {
public:
    virtual ~Painter() = default;

    virtual void fillRect(const Rect& rect, const Color& color, double cornerRadius = 0) = 0;
    virtual void strokeRect(const Rect& rect, const Color& color, double lineWidth, double cornerRadius = 0) = 0;
    virtual void fillEllipse(const Rect& rect, const Color& color) = 0;
    virtual void drawImage(const Image& image, const Rect& rect) = 0;
    // Text laid out in the rectangle, vertically centred, wrapped to at most numberOfLines (0: any).
    virtual void drawText(const std::string& text, const Font& font, const Color& color, const Rect& rect,
                          TextAlignment alignment, int numberOfLines) = 0;
};

}  // namespace kit
