#include "platform/render/CairoGraphicsBackend.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Log.h"
#include "platform/render/AttributedTextLayout.h"
#include "platform/render/CairoPainter.h"
#include "platform/render/FontResolution.h"
#include "platform/render/ImageContent.h"

namespace kit {
namespace {

// What the loader's header said, and whether that was too large.
struct HeaderSize {
    int width = 0;
    int height = 0;
    // Kept apart from the loader's own error: decodeBitmap checks it first, so the log names the
    // picture's size as the reason instead of the error the zero size provokes.
    bool refused = false;

    // The loader's "size-prepared": the header has been read and nothing decoded yet. A size of zero
    // makes every reader stop with an error before it allocates the picture.
    static void prepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
    {
        auto& size = *static_cast<HeaderSize*>(data);
        size.width = width;
        size.height = height;
        if (!Image::withinBounds(width, height)) {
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
    // The header check saw only the announced size; this one looks at the picture really decoded,
    // before its dimensions and channel count steer the copy loop below.
    if (width <= 0 || height <= 0 || !Image::withinBounds(width, height) || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        (channels != 3 && channels != 4)) {
        log::warn("image: a {}x{} picture with {} channels cannot be shown; expected at most {} pixels a side and "
                  "8-bit RGB or RGBA",
                  width, height, channels, Image::maximumPixelsASide);
        return nullptr;
    }
    // cairo reports failure through the surface's status and never returns null, so the status is
    // what has to be checked.
    Unique<cairo_surface_t, cairo_surface_destroy> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        log::warn("image: cannot make a {}x{} pixel bitmap: {}", width, height,
                  cairo_status_to_string(cairo_surface_status(surface.get())));
        return nullptr;
    }
    // Required before touching the pixels directly; cairo_surface_mark_dirty below is its
    // counterpart and makes cairo drop anything it cached about them.
    cairo_surface_flush(surface.get());
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const int targetStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        // Rows are found by stride because either side may pad them. The cast comes before the
        // multiplication so that the offset of a late row in a large picture does not overflow an
        // int.
        const guchar* in = source + static_cast<size_t>(y) * sourceStride;
        auto* out = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            const uint32_t a = channels == 4 ? in[3] : 255;
            // Adding 127 rounds to the nearest value: 101 at alpha 128 gives 13055 / 255 = 51,
            // where plain division would give 50. The result never exceeds alpha, so each channel
            // fits its eight bits, and alpha 255 leaves the colour unchanged.
            const auto premultiplied = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[x] = (a << 24) | (premultiplied(in[0]) << 16) | (premultiplied(in[1]) << 8) | premultiplied(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// The pointer is borrowed and lives as long as the calling thread, so it must not be released or
// handed to another thread.
PangoContext* measuringContext()
{
    // One per thread: pango contexts are not thread-safe. Set up as the painter's, so that what is
    // measured here is what gets drawn.
    thread_local const GRef<PangoContext> context = [] {
        ensureFontConfiguration();
        // Pango owns the default font map, so it is not adopted; the context created from it is a
        // new reference, so that one is.
        PangoFontMap* fontMap = pango_cairo_font_map_get_default();
        auto made = GRef<PangoContext>::adopt(pango_font_map_create_context(fontMap));
        configureTextContext(made.get());
        return made;
    }();
    return context.get();
}

}  // namespace

void CairoGraphicsBackend::install()
{
    GraphicsBackend::install(std::make_shared<CairoGraphicsBackend>());
}

std::optional<GraphicsBackend::Picture> CairoGraphicsBackend::loadSVG(const std::string& name,
                                                                      const std::filesystem::path& file)
{
    GError* error = nullptr;
    auto handle = GRef<RsvgHandle>::adopt(rsvg_handle_new_from_file(file.c_str(), &error));
    const Unique<GError, g_error_free> loadError(error);
    if (!handle) {
        log::warn("image: no image named \"{}\": could not read {} ({})", name, file.string(),
                  loadError ? loadError->message : "unknown error");
        return std::nullopt;
    }
    Size size;
    // Only sizes that convert to pixels without a viewport count; a width of "100%" fails here.
    // Zero sizes are turned away as well, so a returned Picture has a positive size.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &size.width, &size.height) || size.width <= 0 ||
        size.height <= 0) {
        log::warn("image: no image named \"{}\": {} gives no size in absolute units (width and height expected)",
                  name, file.string());
        return std::nullopt;
    }
    auto content = std::make_shared<Image::Content>();
    content->svg = std::move(handle);
    return Picture{std::move(content), size};
}

std::optional<GraphicsBackend::Picture> CairoGraphicsBackend::decodeBitmap(std::string_view bytes,
                                                                           std::string_view format)
{
    // Declared before the loader that points at it, so it outlives the loader.
    HeaderSize header;
    // A string_view need not end in a null byte, which the C call below relies on.
    const std::string type(format);
    GError* error = nullptr;
    const auto loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(type.c_str(), &error));
    if (!loader) {
        const Unique<GError, g_error_free> owned(error);
        log::warn("image: no reader for {} pictures is installed ({})", format, owned ? owned->message : "unknown error");
        return std::nullopt;
    }
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(&HeaderSize::prepared), &header);

    // Fed in pieces, so that a refused header ends the work after the piece that held it.
    constexpr std::size_t piece = 64 * 1024;
    Unique<GError, g_error_free> writeError;
    bool written = true;
    // 150,000 bytes go in as pieces of 65,536, 65,536 and 18,928. Empty input skips the loop with
    // `written` still true, leaving the verdict to the close.
    for (std::size_t offset = 0; written && !header.refused && offset < bytes.size(); offset += piece) {
        const std::size_t length = std::min(piece, bytes.size() - offset);
        written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data() + offset), length,
                                          &error);
        // Ownership moves out and `error` is cleared, because GLib expects a null error at the
        // start of the next call.
        writeError.reset(error);
        error = nullptr;
    }
    // A loader must be closed even after a failed write.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
    const Unique<GError, g_error_free> closeError(error);
    if (header.refused) {
        log::warn("image: a {}x{} pixel {} picture is refused before decoding; expected at most {} pixels a side and {} "
                  "in all",
                  header.width, header.height, format, Image::maximumPixelsASide, Image::maximumPixels);
        return std::nullopt;
    }
    // The pixbuf belongs to the loader, so it is not released here and must be copied before the
    // loader goes. Asking only after a clean write and close keeps a truncated picture from being
    // shown in part.
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (!pixbuf) {
        // After a failed write the close was given no place for an error, so the write's own
        // reason is the one to report.
        const GError* reason = writeError ? writeError.get() : closeError.get();
        log::warn("image: {} bytes are no {} picture ({})", bytes.size(), format, reason ? reason->message : "nothing decoded");
        return std::nullopt;
    }
    auto surface = bitmapOf(pixbuf);
    if (!surface)
        return std::nullopt;
    const Size size{static_cast<double>(cairo_image_surface_get_width(surface.get())),
                    static_cast<double>(cairo_image_surface_get_height(surface.get()))};
    auto content = std::make_shared<Image::Content>();
    content->bitmap = std::move(surface);
    return Picture{std::move(content), size};
}

// The size is in device pixels while `draw` works in units of `scale` pixels: 200x100 at scale 2
// gives it an area of 100x50. Without a callback the bitmap stays fully transparent.
std::shared_ptr<const Image::Content> CairoGraphicsBackend::drawBitmap(int pixelWidth, int pixelHeight, double scale,
                                                                       const std::function<void(Painter&)>& draw)
{
    Unique<cairo_surface_t, cairo_surface_destroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        log::warn("image: cannot make a {}x{} pixel bitmap: {}", pixelWidth, pixelHeight,
                  cairo_status_to_string(cairo_surface_status(surface.get())));
        return nullptr;
    }
    {
        // The inner scope ends the painter first and then the cairo context, so both are finished
        // before the surface is flushed and moved into the content.
        Unique<cairo_t, cairo_destroy> cairo(cairo_create(surface.get()));
        cairo_scale(cairo.get(), scale, scale);
        CairoPainter painter(cairo.get());
        if (draw)
            draw(painter);
    }
    cairo_surface_flush(surface.get());
    auto content = std::make_shared<Image::Content>();
    content->bitmap = std::move(surface);
    return content;
}

namespace {

// One pass of a box blur along rows (step 4: one pixel's four bytes) or columns (step: the stride),
// over `count` lines of `length` pixels; each byte the average of the 2r+1 around it, edges extended.
void boxBlur(unsigned char* data, int length, int count, int step, int lineStep, int radius)
{
    std::vector<unsigned char> line(static_cast<std::size_t>(length) * 4);
    const int window = 2 * radius + 1;
    for (int l = 0; l < count; ++l) {
        unsigned char* start = data + static_cast<std::ptrdiff_t>(l) * lineStep;
        for (int i = 0; i < length; ++i)
            std::memcpy(&line[static_cast<std::size_t>(i) * 4], start + static_cast<std::ptrdiff_t>(i) * step, 4);
        const auto at = [&](int i, int channel) { return line[static_cast<std::size_t>(std::clamp(i, 0, length - 1)) * 4 + channel]; };
        for (int channel = 0; channel < 4; ++channel) {
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += at(i, channel);
            for (int i = 0; i < length; ++i) {
                start[static_cast<std::ptrdiff_t>(i) * step + channel] = static_cast<unsigned char>(sum / window);
                sum += at(i + radius + 1, channel) - at(i - radius, channel);
            }
        }
    }
}

}  // namespace

std::shared_ptr<const Image::Content> CairoGraphicsBackend::drawBlurredBitmap(int pixelWidth, int pixelHeight, double scale,
                                                                              double radiusPixels,
                                                                              const std::function<void(Painter&)>& draw)
{
    auto content = drawBitmap(pixelWidth, pixelHeight, scale, draw);
    if (!content || !(radiusPixels >= 1))
        return content;
    cairo_surface_t* surface = content->bitmap.get();
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Three box blurs of a third of the radius each come close to a Gaussian of that reach.
    const int radius = std::clamp(static_cast<int>(std::lround(radiusPixels / 3)), 1, std::max(pixelWidth, pixelHeight));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(data, pixelWidth, pixelHeight, 4, stride, radius);
        boxBlur(data, pixelHeight, pixelWidth, stride, 4, radius);
    }
    cairo_surface_mark_dirty(surface);
    return content;
}

Size CairoGraphicsBackend::measureAttributedText(const AttributedText& text, double maxWidth)
{
    return AttributedTextLayout::make(measuringContext(), text, maxWidth).size;
}

namespace {

// An empty paragraph still has a line for its caret: one space in its first span's style.
AttributedText withALine(const AttributedText& text)
{
    if (!text.empty())
        return text;
    AttributedText probe = text;
    AttributedText::Span line = text.spans.empty() ? AttributedText::Span{} : text.spans.front();
    line.text.assign(1, ' ');
    probe.spans.assign(1, line);
    return probe;
}

std::size_t totalLength(const AttributedText& text)
{
    std::size_t length = 0;
    for (const auto& span : text.spans)
        length += span.text.size();
    return length;
}

}  // namespace

Rect CairoGraphicsBackend::caretRectInText(const AttributedText& text, double maxWidth, std::size_t offset)
{
    const auto laid = AttributedTextLayout::make(measuringContext(), withALine(text), maxWidth);
    if (!laid.layout)
        return {};
    const int index = text.empty() ? 0 : static_cast<int>(std::min(offset, totalLength(text)));
    PangoRectangle strong;
    pango_layout_get_cursor_pos(laid.layout.get(), index, &strong, nullptr);
    return {static_cast<double>(strong.x) / PANGO_SCALE, static_cast<double>(strong.y) / PANGO_SCALE - laid.top, 0,
            static_cast<double>(strong.height) / PANGO_SCALE};
}

std::size_t CairoGraphicsBackend::textOffsetAt(const AttributedText& text, double maxWidth, const Point& point)
{
    if (text.empty())
        return 0;
    const auto laid = AttributedTextLayout::make(measuringContext(), text, maxWidth);
    if (!laid.layout || !std::isfinite(point.x) || !std::isfinite(point.y))
        return 0;
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(laid.layout.get(), static_cast<int>(point.x * PANGO_SCALE),
                             static_cast<int>((point.y + laid.top) * PANGO_SCALE), &index, &trailing);
    // Past the middle of a character: after it.
    const char* all = pango_layout_get_text(laid.layout.get());
    const char* at = all + index;
    for (; trailing > 0 && *at; --trailing)
        at = g_utf8_next_char(at);
    return static_cast<std::size_t>(at - all);
}

// Sizes are rounded up to whole units so the text fits the box it is given: 10,300 Pango units /
// 1024 = 10.06 becomes 11. A `maxWidth` or `numberOfLines` of zero or less sets no limit.
Size CairoGraphicsBackend::measureText(const std::string& text, const Font& font, double maxWidth, int numberOfLines)
{
    if (text.empty())
        return {0, 0};
    const auto layout = GRef<PangoLayout>::adopt(pango_layout_new(measuringContext()));
    const auto description = pangoDescription(font);
    pango_layout_set_font_description(layout.get(), description.get());
    // Pango takes the length in bytes, not characters, which is what size() gives for UTF-8.
    pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
    if (maxWidth > 0) {
        pango_layout_set_width(layout.get(), static_cast<int>(maxWidth * PANGO_SCALE));
        // Breaks between words where possible, and inside a word that is wider than the whole
        // line.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    if (numberOfLines > 0) {
        // A negative height means a number of lines per paragraph to Pango, a positive one a
        // height in Pango units. It takes effect only together with a width and an ellipsize mode.
        pango_layout_set_height(layout.get(), -numberOfLines);
        pango_layout_set_ellipsize(layout.get(), maxWidth > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    }
    PangoRectangle logical;
    // The logical rectangle includes the font's line height and the advance of spaces, which the
    // ink rectangle would leave out.
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return {std::ceil(static_cast<double>(logical.width) / PANGO_SCALE),
            std::ceil(static_cast<double>(logical.height) / PANGO_SCALE)};
}

}  // namespace kit
