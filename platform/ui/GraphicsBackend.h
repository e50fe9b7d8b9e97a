#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/AttributedText.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace kit {

class Painter;

// What the ui layer needs of a drawing library, without naming one: SVG assets and picture files read
// into image content, bitmaps drawn in code through a Painter, and text measured as a Painter lays it
// out. Image and measureText go through the installed backend; the render layer provides it
// (CairoGraphicsBackend), and every program installs it at the start of main. Without one, images are
// none and text measures 0x0, and a log line says why. One backend per process, shared by all threads:
// decodeBitmap and measureText are called on any thread, the rest on the main thread.
class GraphicsBackend {
public:
    // A picture as the drawing library holds it, with its size: in points for a drawing, in pixels for
    // a bitmap.
    struct Picture {
        std::shared_ptr<const Image::Content> content;
        Size size;
    };

    virtual ~GraphicsBackend() = default;

    // Makes `backend` the process's (null: none). Call it before the first image or text is asked for.
    static void install(std::shared_ptr<GraphicsBackend> backend);
    // The installed backend; when there is none, one that makes no pictures and measures nothing.
    static std::shared_ptr<GraphicsBackend> shared();

    // The SVG document in `file` (the asset `name`), parsed, sized by its own width and height in
    // absolute units. None, with one log line, when it cannot be read or gives no such size.
    virtual std::optional<Picture> loadSVG(const std::string& name, const std::filesystem::path& file) = 0;
    // The bytes of a picture file in `format` (as Image::formatOf names it) decoded into a bitmap, its
    // header's size checked against Image's bounds before anything is decoded. None, with one log line,
    // when the picture is refused or the bytes are no such picture.
    virtual std::optional<Picture> decodeBitmap(std::string_view bytes, std::string_view format) = 0;
    // A bitmap of pixelWidth x pixelHeight pixels, transparent, then filled by `draw` through a painter
    // whose unit is `scale` pixels. None, with one log line, when no such bitmap can be made.
    virtual std::shared_ptr<const Image::Content> drawBitmap(int pixelWidth, int pixelHeight, double scale,
                                                             const std::function<void(Painter&)>& draw) = 0;
    // As drawBitmap, then blurred: each pixel the average of its neighbourhood `radiusPixels` around,
    // three times over (close to a Gaussian blur), edges extended.
    virtual std::shared_ptr<const Image::Content> drawBlurredBitmap(int pixelWidth, int pixelHeight, double scale,
                                                                    double radiusPixels,
                                                                    const std::function<void(Painter&)>& draw) = 0;
    // As kit::measureText.
    virtual Size measureText(const std::string& text, const Font& font, double maxWidth, int numberOfLines) = 0;
    // As kit::measureAttributedText.
    virtual Size measureAttributedText(const AttributedText& text, double maxWidth) = 0;
    // As kit::caretRectInText and kit::textOffsetAt.
    virtual Rect caretRectInText(const AttributedText& text, double maxWidth, std::size_t offset) = 0;
    virtual std::size_t textOffsetAt(const AttributedText& text, double maxWidth, const Point& point) = 0;
};

}  // namespace kit
