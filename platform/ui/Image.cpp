#include "platform/ui/Image.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "platform/foundation/GlobalQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/GraphicsBackend.h"
#include "platform/ui/Painter.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// $TALVENOR_ASSETS, else the assets folder shipped with the program, else the source tree's (a test
// program, which has no shipped files of its own).
fs::path assetsDirectory()
{
    // A variable that is set but empty counts as unset.
    if (const char* configured = std::getenv("TALVENOR_ASSETS"); configured && *configured)
        return configured;
    std::error_code error;
    // With an error_code, is_directory reports failure as false instead of throwing, so a folder
    // that is absent or cannot be examined falls through to the source tree.
    if (const auto resources = Paths::resourcesDirectory(); resources && fs::is_directory(*resources / "assets", error))
        return *resources / "assets";
    return fs::path(TALVENOR_SOURCE_DIR) / "assets";
}

// Asset names are plain names, never paths: a page must not reach files outside the assets folder.
bool isPlainName(const std::string& name)
{
    // The NUL test matters because system calls end a path at the first NUL: "a\0b" plus ".svg"
    // would open "a".
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name != "." && name != "..";
}

std::shared_ptr<const Image> load(const std::string& name)
{
    const fs::path path = assetsDirectory() / (name + ".svg");
    // The whole document is read and parsed at once, so the file's length is bounded first.
    std::error_code sizeError;
    // If the length cannot be read, as for a missing file, this check is passed over and the
    // backend's loader decides the outcome.
    if (const auto length = fs::file_size(path, sizeError); !sizeError && length > Image::maximumDataBytes) {
        log::warn("image: no image named \"{}\": {} is {} bytes long; expected at most {}", name, path.string(), length,
                  Image::maximumDataBytes);
        return nullptr;
    }
    auto picture = GraphicsBackend::shared()->loadSVG(name, path);
    if (!picture)
        return nullptr;
    const Size size = picture->size;
    // The bounds are inclusive: a drawing of 8192x8192 points passes and one 8193 wide does not. A
    // NaN side fails the comparisons and is refused as well.
    if (!Image::withinBounds(size.width, size.height)) {
        log::warn("image: no image named \"{}\": {} is {}x{} points; expected at most {} a side and {} in all", name,
                  path.string(), size.width, size.height, Image::maximumPixelsASide, Image::maximumPixels);
        return nullptr;
    }
    return std::make_shared<const Image>(name, size, 1, std::move(picture->content));
}

}  // namespace

// Public because std::make_shared calls it. The content must not be null, since content()
// dereferences it unchecked.
Image::Image(std::string name, Size size, double scale, std::shared_ptr<const Content> content)
    : name_(std::move(name))
    , size_(size)
    , scale_(scale)
    , content_(std::move(content))
{
}

std::shared_ptr<const Image> Image::named(const std::string& name)
{
    if (!MainQueue::isMainThread()) {
        log::error("image: Image::named(\"{}\") called off the main thread; images are main-thread only", name);
        return nullptr;
    }
    if (!isPlainName(name)) {
        log::warn("image: no image named \"{}\": expected a plain asset name, without '/'", name);
        return nullptr;
    }
    // Only found images are kept: a missing one is looked for (and reported) again next time.
    static std::unordered_map<std::string, std::shared_ptr<const Image>> cache;
    if (auto found = cache.find(name); found != cache.end())
        return found->second;
    auto image = load(name);
    if (image)
        cache.emplace(name, image);
    return image;
}

std::shared_ptr<const Image> Image::drawn(const Size& size, double scale, const std::function<void(Painter&)>& draw)
{
    // Part of a pixel takes a whole one: 10.5 points at scale 1 give 11 pixels. The small
    // subtraction absorbs floating-point error: 100 points at scale 1.1 multiply to
    // 110.00000000000001, which would otherwise round up to 111.
    const double pixelWidth = std::ceil(size.width * scale - 1e-9);
    const double pixelHeight = std::ceil(size.height * scale - 1e-9);
    // Written as !(x > 0) rather than x <= 0 so that NaN is refused too. The upper limit also
    // keeps the casts to int below in range.
    if (!(scale > 0) || !(pixelWidth > 0) || !(pixelHeight > 0) || pixelWidth > 32767 || pixelHeight > 32767) {
        log::warn("image: cannot draw a {}x{} point image at scale {}: expected a positive size and scale",
                  size.width, size.height, scale);
        return nullptr;
    }
    auto content = GraphicsBackend::shared()->drawBitmap(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight),
                                                         scale, draw);
    if (!content)
        return nullptr;
    return std::make_shared<const Image>("", size, scale, std::move(content));
}

std::shared_ptr<const Image> Image::blurred(const Image& image, double radius)
{
    // Blurred, the picture keeps no detail a bitmap this size would lose.
    constexpr double longestSide = 512;
    const Size size = image.size();
    if (!(size.width > 0) || !(size.height > 0))
        return nullptr;
    const double scale = std::min(image.scale(), longestSide / std::max(size.width, size.height));
    const double pixelWidth = std::max(1.0, std::ceil(size.width * scale - 1e-9));
    const double pixelHeight = std::max(1.0, std::ceil(size.height * scale - 1e-9));
    auto content = GraphicsBackend::shared()->drawBlurredBitmap(
        static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), scale, radius * scale,
        [&](Painter& painter) { painter.drawImage(image, {0, 0, size.width, size.height}); });
    if (!content)
        return nullptr;
    return std::make_shared<const Image>(image.name(), size, scale, std::move(content));
}

// Compares signatures only, so a match does not mean that the rest of the file can be decoded.
std::optional<std::string_view> Image::formatOf(std::string_view bytes)
{
    // Each of these formats' readers learns the size from the header and stops there when told to.
    const auto startsWith = [bytes](std::string_view magic, std::size_t at = 0) {
        // The length is tested first, as substr throws when its start lies past the end; input
        // that is short or empty simply matches nothing.
        return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
    };
    if (startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return "gif";
    // RIFF is a container that other formats, such as WAV, use too. Bytes 4 to 7 hold a length, so
    // the name that settles it starts at byte 8.
    if (startsWith("RIFF") && startsWith("WEBP", 8))
        return "webp";
    if (startsWith("BM"))
        return "bmp";
    // The lengths are given because these signatures contain a NUL: built from the bare literals,
    // the views would stop at "II*" and "MM".
    if (startsWith(std::string_view("II*\0", 4)) || startsWith(std::string_view("MM\0*", 4)))
        return "tiff";
    return std::nullopt;
}

std::shared_ptr<const Image> Image::withData(std::string_view bytes)
{
    if (bytes.size() > maximumDataBytes) {
        log::warn("image: a picture of {} bytes is refused; expected at most {}", bytes.size(), maximumDataBytes);
        return nullptr;
    }
    const auto format = formatOf(bytes);
    if (!format) {
        log::warn("image: {} bytes are no picture (expected PNG, JPEG, GIF, WebP, BMP or TIFF)", bytes.size());
        return nullptr;
    }
    auto picture = GraphicsBackend::shared()->decodeBitmap(bytes, *format);
    if (!picture)
        return nullptr;
    return std::make_shared<const Image>("", picture->size, 1, std::move(picture->content));
}

void Image::decode(std::string bytes, std::function<void(std::shared_ptr<const Image>, std::string)> done)
{
    // The worker's closure owns the bytes, so the view passed to withData stays valid while
    // decoding. They are moved on only afterwards; mutable is what lets the captures be moved
    // from.
    GlobalQueue::async([bytes = std::move(bytes), done = std::move(done)]() mutable {
        auto picture = withData(bytes);
        MainQueue::async([picture = std::move(picture), bytes = std::move(bytes), done = std::move(done)]() mutable {
            if (done)
                done(std::move(picture), std::move(bytes));
        });
    });
}

}  // namespace kit
