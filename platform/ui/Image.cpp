#include "platform/ui/Image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/render/CairoPainter.h"
#include "platform/ui/ImageContent.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// $TALVENOR_ASSETS, else the assets folder shipped beside the executable, else the source tree's
// (a build that has not been installed anywhere).
fs::path assetsDirectory()
{
    if (const char* configured = std::getenv("TALVENOR_ASSETS"); configured && *configured)
        return configured;
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside = executable.parent_path() / "assets";
        if (fs::is_directory(beside, error))
            return beside;
    }
    return fs::path(TALVENOR_SOURCE_DIR) / "assets";
}

// Asset names are plain names, never paths: a page must not reach files outside the assets folder.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name != "." && name != "..";
}

std::shared_ptr<const Image> load(const std::string& name)
{
    const fs::path path = assetsDirectory() / (name + ".svg");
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

std::shared_ptr<const Image> Image::withData(std::string_view bytes)
{
    Unique<GdkPixbufLoader, g_object_unref> loader(gdk_pixbuf_loader_new());
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                                 bytes.size(), &error);
    Unique<GError, g_error_free> writeError(error);
    error = nullptr;
    // A loader must be closed even after a failed write.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
    const Unique<GError, g_error_free> closeError(error);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (!pixbuf) {
        const GError* reason = writeError ? writeError.get() : closeError.get();
        log::warn("image: {} bytes are no picture ({})", bytes.size(), reason ? reason->message : "nothing decoded");
        return nullptr;
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        (channels != 3 && channels != 4)) {
        log::warn("image: a {}x{} picture with {} channels cannot be shown; expected at most 32767 pixels a side and "
                  "8-bit RGB or RGBA",
                  width, height, channels);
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
    // cairo keeps native-endian 32-bit pixels with the colour premultiplied by alpha.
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
    auto content = std::make_shared<Content>();
    content->bitmap = std::move(surface);
    return std::make_shared<const Image>("", Size{static_cast<double>(width), static_cast<double>(height)}, 1,
                                         std::move(content));
}

}  // namespace kit
