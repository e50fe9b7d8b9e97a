#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Unique.h"
#include "platform/ui/Painter.h"

namespace kit {

// The Painter on a cairo context: shapes, images and pango text in the context's current user space,
// which the renderer sets to the view's own coordinates. Each call leaves the context's state as it
// found it. Lives as long as one drawing pass, on the main thread.
class CairoPainter final : public Painter {
public:
    explicit CairoPainter(cairo_t* cairo);
    CairoPainter(const CairoPainter&) = delete;
    CairoPainter& operator=(const CairoPainter&) = delete;

    void fillRect(const Rect& rect, const Color& color, double cornerRadius = 0) override;
    // The line is centred on the rectangle's outline.
    void strokeRect(const Rect& rect, const Color& color, double lineWidth, double cornerRadius = 0) override;
    void fillEllipse(const Rect& rect, const Color& color) override;
    void drawAttributedText(const AttributedText& text, const Rect& rect) override;
    void fillRoundedRect(const Rect& rect, const Color& color, const CornerRadii& radii) override;
    void strokeBorders(const Rect& rect, const BorderSides& sides, const CornerRadii& radii) override;
    // Stretched to fill the rectangle: an SVG asset is drawn as vectors at the target's resolution, a
    // bitmap is scaled smoothly.
    void drawImage(const Image& image, const Rect& rect) override;
    void drawImage(const Image& image, const Rect& rect, const Color& tint) override;
    void drawText(const std::string& text, const Font& font, const Color& color, const Rect& rect,
                  TextAlignment alignment, int numberOfLines) override;

    // Adds the outline of a rectangle with rounded corners (radius clamped to half the shorter side)
    // to the context's path; the renderer clips and fills with it too.
    static void addRoundedRect(cairo_t* cairo, const Rect& rect, double cornerRadius);
    static void addRoundedRect(cairo_t* cairo, const Rect& rect, const CornerRadii& radii);

private:
    PangoContext* textContext();

    Unique<cairo_t, cairo_destroy> cairo_;
    GRef<PangoContext> textContext_;
};

}  // namespace kit
