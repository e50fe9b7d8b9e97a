/*
 * Keeps the server side of a slide puzzle in memory: registerSlide makes a challenge, puzzle draws
 * it and stores where its gap lies, check compares a drop with that place, and validate accepts
 * the answer that check gave out. The calls depend on that order, since check needs a stored gap
 * and validate needs a solved challenge. The pictures are drawn with cairo and travel as base64
 * text. The oldest challenges drop out as new ones come, whatever step they have reached.
 */
#include "demo/SlideCaptcha.h"

#include <cairo.h>
#include <glib.h>

#include <cmath>
#include <utility>
#include <string_view>

#include "platform/foundation/Unique.h"

namespace {

constexpr std::size_t keptChallenges = 1000;
// Pixels a point: the pictures stay sharp on a phone's screen.
constexpr double pictureScale = 2;

// Gives two lowercase digits a byte, so 16 bytes make 32 characters. The upper bound of
// g_random_int_range is exclusive, so 256 yields 0 to 255; a byte of 167 becomes "a7".
std::string randomHex(std::size_t bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned>(g_random_int_range(0, 256));
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

double randomBetween(double low, double high)
{
    return g_random_double_range(low, high);
}

using Surface = kit::Unique<cairo_surface_t, cairo_surface_destroy>;
using Context = kit::Unique<cairo_t, cairo_destroy>;

// Takes points and allocates pixels: the 300 by 150 scene is 600 by 300 pixels, the piece 100 by
// 100. A context on it still starts in pixels, so callers scale it before drawing in points.
Surface pointSurface(double width, double height)
{
    return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width * pictureScale),
                                              static_cast<int>(height * pictureScale)));
}

// A textured scene: a gradient sky and a scatter of soft shapes, different every time.
void drawScene(cairo_t* cairo)
{
    auto gradient = kit::Unique<cairo_pattern_t, cairo_pattern_destroy>(
        cairo_pattern_create_linear(0, 0, SlideCaptcha::width, SlideCaptcha::height));
    const double hue = randomBetween(0, 1);
    cairo_pattern_add_color_stop_rgb(gradient.get(), 0, 0.2 + 0.3 * hue, 0.45, 0.75 - 0.3 * hue);
    cairo_pattern_add_color_stop_rgb(gradient.get(), 1, 0.95, 0.7 + 0.2 * hue, 0.35);
    cairo_set_source(cairo, gradient.get());
    cairo_paint(cairo);
    for (int i = 0; i < 40; ++i) {
        cairo_set_source_rgba(cairo, randomBetween(0, 1), randomBetween(0, 1), randomBetween(0, 1), randomBetween(0.25, 0.6));
        const double x = randomBetween(0, SlideCaptcha::width);
        const double y = randomBetween(0, SlideCaptcha::height);
        // Odd turns draw circles and even ones rectangles; shapes may run over the edge, where
        // cairo clips them.
        if (i % 2)
            cairo_arc(cairo, x, y, randomBetween(6, 26), 0, 2 * M_PI);
        else
            cairo_rectangle(cairo, x, y, randomBetween(8, 40), randomBetween(8, 40));
        cairo_fill(cairo);
    }
}

std::string pngAddress(cairo_surface_t* surface)
{
    std::string png;
    // Cairo may hand over the picture in several chunks, so each is appended. The lambda captures
    // nothing, which lets it become the plain function pointer cairo wants; the string reaches it
    // as the closure.
    cairo_surface_write_to_png_stream(
        surface,
        +[](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    kit::Unique<char, g_free> encoded(g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size()));
    return std::string("data:image/png;base64,") + encoded.get();
}

}  // namespace

SlideCaptcha::SlideCaptcha() : gt_(randomHex(16)), key_(randomHex(32)) {}

kit::Value SlideCaptcha::registerSlide()
{
    // The serial grows with each registration, so the first entry of order_ is the oldest
    // challenge. Both maps must gain and lose a challenge together.
    const std::string challenge = randomHex(16);
    challenges_[challenge] = {};
    order_[++serial_] = challenge;
    forgetOldest();
    return {{"gt", gt_}, {"challenge", challenge}, {"success", 1}};
}

std::optional<kit::Value> SlideCaptcha::puzzle(const std::string& gt, const std::string& challenge)
{
    const auto found = challenges_.find(challenge);
    if (gt != gt_ || found == challenges_.end() || found->second.solved)
        return std::nullopt;
    auto& kept = found->second;
    // With the sizes in the class, the gap's left edge falls from 80 to 240 and its top from 10 to
    // 90, so the whole gap stays at least 10 points inside the picture. Drawing again overwrites
    // both, and a drop is then judged by the newest picture.
    kept.gapX = std::round(randomBetween(pieceSize + 30, width - pieceSize - 10));
    kept.gapY = std::round(randomBetween(10, height - pieceSize - 10));

    auto scene = pointSurface(width, height);
    {
        Context cairo(cairo_create(scene.get()));
        cairo_scale(cairo.get(), pictureScale, pictureScale);
        drawScene(cairo.get());
    }
    // The piece is the scene where the gap will be, outlined.
    auto piece = pointSurface(pieceSize, pieceSize);
    {
        Context cairo(cairo_create(piece.get()));
        // Set before scaling, because cairo fixes a source to the matrix in force at this call.
        // The scene is already in pixels, so a gap at 120 shifts it by -240; scaled first, it
        // would come out twice as large. The copy must also precede the darkening below, or the
        // piece would show the gap's shade.
        cairo_set_source_surface(cairo.get(), scene.get(), -*kept.gapX * pictureScale, -kept.gapY * pictureScale);
        cairo_paint(cairo.get());
        cairo_scale(cairo.get(), pictureScale, pictureScale);
        // Inset by half the line width of 2, so the outline covers points 0 to 2 and none of it is
        // cut off at the piece's edge.
        cairo_rectangle(cairo.get(), 1, 1, pieceSize - 2, pieceSize - 2);
        cairo_set_source_rgba(cairo.get(), 1, 1, 1, 0.9);
        cairo_set_line_width(cairo.get(), 2);
        cairo_stroke(cairo.get());
    }
    // The gap: the scene darkened there, with a light edge.
    {
        Context cairo(cairo_create(scene.get()));
        cairo_scale(cairo.get(), pictureScale, pictureScale);
        cairo_rectangle(cairo.get(), *kept.gapX, kept.gapY, pieceSize, pieceSize);
        cairo_set_source_rgba(cairo.get(), 0, 0, 0, 0.55);
        // Keeps the rectangle as the current path, so the stroke below edges the same shape.
        cairo_fill_preserve(cairo.get());
        cairo_set_source_rgba(cairo.get(), 1, 1, 1, 0.7);
        cairo_set_line_width(cairo.get(), 1.5);
        cairo_stroke(cairo.get());
    }
    // Only the gap's height is handed out; its horizontal place stays in the challenge for check.
    return kit::Value{{"image", pngAddress(scene.get())},
                      {"piece", pngAddress(piece.get())},
                      {"pieceY", kept.gapY},
                      {"width", width},
                      {"height", height}};
}

kit::Value SlideCaptcha::check(const std::string& gt, const std::string& challenge, double x)
{
    const auto found = challenges_.find(challenge);
    if (gt != gt_ || found == challenges_.end() || found->second.solved || !found->second.gapX)
        return {{"success", false}};
    auto& kept = found->second;
    // Takes the gap out before judging, so a drawn puzzle allows one try and a miss needs a new
    // call to puzzle. With the gap at 120, a drop at 124 passes and one at 124.5 fails.
    const double gap = *std::exchange(kept.gapX, std::nullopt);
    // NaN compares false with everything, so without the finite test it would pass as within the
    // tolerance.
    if (!std::isfinite(x) || std::fabs(x - gap) > tolerance)
        return {{"success", false}};
    kept.solved = true;
    const std::string answer = answerFor(challenge);
    return {{"success", true}, {"validate", answer}, {"seccode", answer + "|jordan"}};
}

kit::Value SlideCaptcha::validate(const std::string& challenge, const std::string& validate, const std::string& seccode)
{
    const auto found = challenges_.find(challenge);
    // The answer is computed again and not stored. Only an accepted call sets validated, so a
    // failed one leaves a solved challenge open for the right answer.
    const bool accepted = found != challenges_.end() && found->second.solved && !found->second.validated &&
                          validate == answerFor(challenge) && seccode == validate + "|jordan";
    if (accepted)
        found->second.validated = true;
    return {{"status", accepted ? "success" : "fail"}};
}

std::optional<double> SlideCaptcha::gapX(const std::string& challenge) const
{
    const auto found = challenges_.find(challenge);
    return found == challenges_.end() ? std::nullopt : found->second.gapX;
}

// The key is used as its 64 hex characters, not decoded to bytes. The length of -1 makes GLib read
// the challenge up to its terminator, and the result is lowercase hex text.
std::string SlideCaptcha::answerFor(const std::string& challenge) const
{
    kit::Unique<char, g_free> hmac(g_compute_hmac_for_string(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key_.data()),
                                                             key_.size(), challenge.c_str(), -1));
    return hmac.get();
}

void SlideCaptcha::forgetOldest()
{
    // Registering challenge 1001 removes the first; its later calls then fail like those for an
    // unknown one.
    while (order_.size() > keptChallenges) {
        challenges_.erase(order_.begin()->second);
        order_.erase(order_.begin());
    }
}
