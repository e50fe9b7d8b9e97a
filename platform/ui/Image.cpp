#include "platform/ui/Image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "platform/foundation/GlobalQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/render/CairoPainter.h"
#include "platform/render/ImageContent.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// $TALVENOR_ASSETS, else the assets folder shipped with the program, else the source tree's (a test
// program, which has no shipped files of its own).
fs::path assetsDirectory()
{
    if (const char* configured = std::getenv("TALVENOR_ASSETS"); configured && *configured)
        return configured;
    std::error_code error;
    if (const auto resources = Paths::resourcesDirectory(); resources && fs::is_directory(*resources / "assets", error))
        return *resources / "assets";
    return fs::path(TALVENOR_SOURCE_DIR) / "assets";
}

// Asset names are plain names, never paths: a page must not reach files outside the assets folder.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name != "." && name != "..";
}

bool fitsTheBounds(double width, double height)
{
    return width <= Image::maximumPixelsASide && height <= Image::maximumPixelsASide &&
           width * height <= static_cast<double>(Image::maximumPixels);
}

// What the loader's header said, and whether that was too large.
struct HeaderSize {
    int width = 0;
    int height = 0;
    bool refused = false;

    // The loader's "size-prepared": the header has been read and nothing decoded yet. A size of zero
    // makes every reader stop with an error before it allocates the picture.
    static void prepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
    {
        auto& size = *static_cast<HeaderSize*>(data);
        size.width = width;
        size.height = height;
        if (!fitsTheBounds(width, height)) {
            size.refused = true;
            gdk_pixbuf_loader_set_size(loader, 0, 0);
        }
    }
};

// cairo keeps native-endian 32-bit pixels with the colour premultiplied by alpha.
Unique<cairo_surface_t, cairo_surface_destroy> bitmapOf(GdkPixbuf* pixbuf)
{
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (width <= 0 || height <= 0 || !fitsTheBounds(width, height) || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        (channels != 3 && channels != 4)) {
        log::warn("image: a {}x{} picture with {} channels cannot be shown; expected at most {} pixels a side and "
                  "8-bit RGB or RGBA",
                  width, height, channels, Image::maximumPixelsASide);
        return nullptr;
    }
    Unique<cairo_surface_t, cairo_surface_destroy> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        log::warn("image: cannot make a {}x{} pixel bitmap: {}", width, height,
                  cairo_status_to_string(cairo_surface_status(surface.get())));
        return nullptr;
    }
    cairo_surface_flush(surface.get());
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const int targetStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const guchar* in = source + static_cast<size_t>(y) * sourceStride;
        auto* out = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            const uint32_t a = channels == 4 ? in[3] : 255;
            const auto premultiplied = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[x] = (a << 24) | (premultiplied(in[0]) << 16) | (premultiplied(in[1]) << 8) | premultiplied(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

std::shared_ptr<const Image> load(const std::string& name)
{
    const fs::path path = assetsDirectory() / (name + ".svg");
    // librsvg reads the whole document when the handle is made, so the file's length is bounded first.
    std::error_code sizeError;
    if (const auto length = fs::file_size(path, sizeError); !sizeError && length > Image::maximumDataBytes) {
        log::warn("image: no image named \"{}\": {} is {} bytes long; expected at most {}", name, path.string(), length,
                  Image::maximumDataBytes);
        return nullptr;
    }
    GError* error = nullptr;
    Unique<RsvgHandle, g_object_unref> handle(rsvg_handle_new_from_file(path.c_str(), &error));
    const Unique<GError, g_error_free> loadError(error);
    if (!handle) {
        log::warn("image: no image named \"{}\": could not read {} ({})", name, path.string(),
                  loadError ? loadError->message : "unknown error");
        return nullptr;
    }
    Size size;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &size.width, &size.height) || size.width <= 0 ||
        size.height <= 0) {
        log::warn("image: no image named \"{}\": {} gives no size in absolute units (width and height expected)",
                  name, path.string());
        return nullptr;
    }
    if (!fitsTheBounds(size.width, size.height)) {
        log::warn("image: no image named \"{}\": {} is {}x{} points; expected at most {} a side and {} in all", name,
                  path.string(), size.width, size.height, Image::maximumPixelsASide, Image::maximumPixels);
        return nullptr;
    }
    auto content = std::make_shared<Image::Content>();
    content->svg = std::move(handle);
    return std::make_shared<const Image>(name, size, 1, std::move(content));
}

}  // namespace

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
    const double pixelWidth = std::ceil(size.width * scale - 1e-9);
    const double pixelHeight = std::ceil(size.height * scale - 1e-9);
    if (!(scale > 0) || !(pixelWidth > 0) || !(pixelHeight > 0) || pixelWidth > 32767 || pixelHeight > 32767) {
        log::warn("image: cannot draw a {}x{} point image at scale {}: expected a positive size and scale",
                  size.width, size.height, scale);
        return nullptr;
    }
    Unique<cairo_surface_t, cairo_surface_destroy> surface(cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(pixelWidth), static_cast<int>(pixelHeight)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        log::warn("image: cannot make a {}x{} pixel bitmap: {}", pixelWidth, pixelHeight,
                  cairo_status_to_string(cairo_surface_status(surface.get())));
        return nullptr;
    }
    {
        Unique<cairo_t, cairo_destroy> cairo(cairo_create(surface.get()));
        cairo_scale(cairo.get(), scale, scale);
        CairoPainter painter(cairo.get());
        if (draw)
            draw(painter);
    }
    cairo_surface_flush(surface.get());
    auto content = std::make_shared<Content>();
    content->bitmap = std::move(surface);
    return std::make_shared<const Image>("", size, scale, std::move(content));
}

std::optional<std::string_view> Image::formatOf(std::string_view bytes)
{
    // Each of these formats' readers learns the size from the header and stops there when told to.
    const auto startsWith = [bytes](std::string_view magic, std::size_t at = 0) {
        return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
    };
    if (startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return "gif";
    if (startsWith("RIFF") && startsWith("WEBP", 8))
        return "webp";
    if (startsWith("BM"))
        return "bmp";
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
    // Declared before the loader that points at it, so it outlives the loader.
    HeaderSize header;
    GError* error = nullptr;
    Unique<GdkPixbufLoader, g_object_unref> loader(gdk_pixbuf_loader_new_with_type(format->data(), &error));
    if (!loader) {
        const Unique<GError, g_error_free> owned(error);
        log::warn("image: no reader for {} pictures is installed ({})", *format, owned ? owned->message : "unknown error");
        return nullptr;
    }
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(&HeaderSize::prepared), &header);

    // Fed in pieces, so that a refused header ends the work after the piece that held it.
    constexpr std::size_t piece = 64 * 1024;
    Unique<GError, g_error_free> writeError;
    bool written = true;
    for (std::size_t offset = 0; written && !header.refused && offset < bytes.size(); offset += piece) {
        const std::size_t length = std::min(piece, bytes.size() - offset);
        written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data() + offset), length,
                                          &error);
        writeError.reset(error);
        error = nullptr;
    }
    // A loader must be closed even after a failed write.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
    const Unique<GError, g_error_free> closeError(error);
    if (header.refused) {
        log::warn("image: a {}x{} pixel {} picture is refused before decoding; expected at most {} pixels a side and {} "
                  "in all",
                  header.width, header.height, *format, maximumPixelsASide, maximumPixels);
        return nullptr;
    }
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (!pixbuf) {
        const GError* reason = writeError ? writeError.get() : closeError.get();
        log::warn("image: {} bytes are no {} picture ({})", bytes.size(), *format, reason ? reason->message : "nothing decoded");
        return nullptr;
    }
    auto surface = bitmapOf(pixbuf);
    if (!surface)
        return nullptr;
    const Size size{static_cast<double>(cairo_image_surface_get_width(surface.get())),
                    static_cast<double>(cairo_image_surface_get_height(surface.get()))};
    auto content = std::make_shared<Content>();
    content->bitmap = std::move(surface);
    return std::make_shared<const Image>("", size, 1, std::move(content));
}

void Image::decode(std::string bytes, std::function<void(std::shared_ptr<const Image>, std::string)> done)
{
    GlobalQueue::async([bytes = std::move(bytes), done = std::move(done)]() mutable {
        auto picture = withData(bytes);
        MainQueue::async([picture = std::move(picture), bytes = std::move(bytes), done = std::move(done)]() mutable {
            if (done)
                done(std::move(picture), std::move(bytes));
        });
    });
}

}  // namespace kit
