#pragma once

#include <string>

#include "platform/ui/AttributedText.h"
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
    // The picture's shape in one colour: where it is opaque, `tint` is painted (a template image).
    virtual void drawImage(const Image& image, const Rect& rect, const Color& tint) = 0;
    // Text laid out in the rectangle, vertically centred, wrapped to at most numberOfLines (0: any).
    virtual void drawText(const std::string& text, const Font& font, const Color& color, const Rect& rect,
                          TextAlignment alignment, int numberOfLines) = 0;
    // The paragraph laid out from the top of the rectangle, wrapped to its width.
    virtual void drawAttributedText(const AttributedText& text, const Rect& rect) = 0;
    // The rectangle with each corner rounded by its own radius.
    virtual void fillRoundedRect(const Rect& rect, const Color& color, const CornerRadii& radii) = 0;
    // Each side's border, drawn inside the rectangle and following its rounded corners.
    virtual void strokeBorders(const Rect& rect, const BorderSides& sides, const CornerRadii& radii) = 0;
};

}  // namespace kit
