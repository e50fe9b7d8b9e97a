#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Geometry.h"

namespace kit {

class Painter;

// A picture with a size in points: one of the app's assets (drawn from SVG at whatever scale it is
// shown), or a bitmap drawn in code. Immutable, so shared freely; main thread only.
class Image {
public:
    // The asset of that name (<assets>/<name>.svg), sized in points by the drawing's own size, and
    // kept for the next call. The assets folder is $TALVENOR_ASSETS, else `assets` beside the
    // executable, else the source tree's. None, with one log line, when there is no such asset or it
    // cannot be read.
    static std::shared_ptr<const Image> named(const std::string& name);
    // A bitmap of `size` points at `scale` pixels per point, filled by `draw` (a transparent start).
    // None, with one log line, when the size or the scale is not positive.
    static std::shared_ptr<const Image> drawn(const Size& size, double scale, const std::function<void(Painter&)>& draw);
    // A bitmap decoded from the bytes of a picture file (PNG, JPEG, GIF, BMP, TIFF and whatever else
    // gdk-pixbuf reads; an animation gives its first frame), one pixel per point. None, with one log
    // line, when the bytes are no picture.
    static std::shared_ptr<const Image> withData(std::string_view bytes);

    Size size() const { return size_; }
    double scale() const { return scale_; }
    const std::string& name() const { return name_; }

    // The drawing library's side, defined where images are loaded and drawn.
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
