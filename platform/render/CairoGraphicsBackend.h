#pragma once

#include "platform/ui/GraphicsBackend.h"

namespace kit {

// The graphics backend on the libraries the renderer draws with: librsvg parses the SVG assets,
// gdk-pixbuf decodes picture files, bitmaps are cairo image surfaces drawn through a CairoPainter, and
// text is measured with pango on the fonts fontconfig resolves, laid out as CairoPainter draws it.
// Holds nothing but one pango context per measuring thread.
class CairoGraphicsBackend final : public GraphicsBackend {
public:
    // Installs one as the process's graphics backend (GraphicsBackend::install). Every program calls it
    // first thing in main: the app, the unit and e2e test programs, the benchmarks, the fuzzers.
    static void install();

    std::optional<Picture> loadSVG(const std::string& name, const std::filesystem::path& file) override;
    std::optional<Picture> decodeBitmap(std::string_view bytes, std::string_view format) override;
    std::shared_ptr<const Image::Content> drawBitmap(int pixelWidth, int pixelHeight, double scale,
                                                     const std::function<void(Painter&)>& draw) override;
    std::shared_ptr<const Image::Content> drawBlurredBitmap(int pixelWidth, int pixelHeight, double scale, double radiusPixels,
                                                            const std::function<void(Painter&)>& draw) override;
    Size measureText(const std::string& text, const Font& font, double maxWidth, int numberOfLines) override;
    Size measureAttributedText(const AttributedText& text, double maxWidth) override;
    Rect caretRectInText(const AttributedText& text, double maxWidth, std::size_t offset) override;
    std::size_t textOffsetAt(const AttributedText& text, double maxWidth, const Point& point) override;
};

}  // namespace kit
