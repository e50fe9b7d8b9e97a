#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Geometry.h"

namespace kit {

class Painter;

// A picture with a size in points: one of the app's assets (drawn from SVG at whatever scale it is
// shown), a bitmap drawn in code, or a picture file's bitmap. Immutable, so shared freely. Made and
// drawn on the main thread, except withData, which runs on any thread: its bitmaps hold nothing tied
// to a thread (parsed drawings are), so they may be handed over to the main thread. What an image is
// made of belongs to the installed GraphicsBackend.
class Image {
public:
    // Bounds on pictures from outside and on assets: a longer file, a wider or taller picture or one
    // with more pixels is refused before it is decoded. A bitmap of the largest takes 256 MB.
    static constexpr std::size_t maximumDataBytes = 20 * 1024 * 1024;
    static constexpr int maximumPixelsASide = 8192;
    static constexpr std::int64_t maximumPixels = 64 * 1024 * 1024;
    // Whether a picture that many pixels (or, for a drawing, points) wide and tall is within them.
    static constexpr bool withinBounds(double width, double height)
    {
        return width <= maximumPixelsASide && height <= maximumPixelsASide &&
               width * height <= static_cast<double>(maximumPixels);
    }

    // The asset of that name (<assets>/<name>.svg), sized in points by the drawing's own size, and
    // kept for the next call. The assets folder is $TALVENOR_ASSETS, else `assets` beside the
    // executable, else the source tree's. None, with one log line, when there is no such asset or it
    // cannot be read.
    static std::shared_ptr<const Image> named(const std::string& name);
    // A bitmap of `size` points at `scale` pixels per point, filled by `draw` (a transparent start).
    // None, with one log line, when the size or the scale is not positive.
    static std::shared_ptr<const Image> drawn(const Size& size, double scale, const std::function<void(Painter&)>& draw);
    // The picture blurred by `radius` points, at no more pixels than blurred detail needs.
    static std::shared_ptr<const Image> blurred(const Image& image, double radius);
    // A bitmap decoded from the bytes of a picture file, one pixel per point: PNG, JPEG, GIF (its
    // first frame), BMP, TIFF, and WebP where the system has a reader for it. The size in the file's
    // header is read first, and a picture over the bounds above is refused before decoding. None, with
    // one log line, when the bytes are refused or no picture. Any thread; decoding a large picture
    // takes a while, so the main thread uses decode().
    static std::shared_ptr<const Image> withData(std::string_view bytes);
    // The format of a picture file, told by its first bytes, by the decoders' name for it: "png", "jpeg",
    // "gif", "webp", "bmp" or "tiff"; nothing for anything else (drawings included: our own assets are
    // the only ones read). The result names a string literal.
    static std::optional<std::string_view> formatOf(std::string_view bytes);
    // withData on a global worker; `done` runs on the main queue with the picture (or none) and the
    // bytes, handed back so that a caller keeping them need not copy them.
    static void decode(std::string bytes, std::function<void(std::shared_ptr<const Image>, std::string)> done);

    Size size() const { return size_; }
    double scale() const { return scale_; }
    const std::string& name() const { return name_; }

    // The drawing library's side, defined by the graphics backend that loads and draws images.
    struct Content;
    const Content& content() const { return *content_; }

    Image(std::string name, Size size, double scale, std::shared_ptr<const Content> content);

private:
    std::string name_;
    Size size_;
    double scale_;
    std::shared_ptr<const Content> content_;
};

using ImagePtr = std::shared_ptr<const Image>;

}  // namespace kit
