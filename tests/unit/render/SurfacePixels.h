#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>

namespace kit::testing {

// One pixel of an ARGB32 cairo image surface, un-premultiplied, each channel 0–255.
struct Pixel {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;

    // Equal within `tolerance` per channel: antialiasing and rounding move values by a level or two.
    bool near(const Pixel& other, int tolerance = 3) const
    {
        return std::abs(red - other.red) <= tolerance && std::abs(green - other.green) <= tolerance &&
               std::abs(blue - other.blue) <= tolerance && std::abs(alpha - other.alpha) <= tolerance;
    }
    friend bool operator==(const Pixel&, const Pixel&) = default;
    bool isDark() const { return alpha > 128 && red + green + blue < 3 * 100; }
    friend std::ostream& operator<<(std::ostream& out, const Pixel& p)
    {
        return out << "rgba(" << p.red << ", " << p.green << ", " << p.blue << ", " << p.alpha << ")";
    }
};

// Reads a pixel: each is one native-endian 32-bit word, alpha in the top byte, colour premultiplied.
inline Pixel pixelAt(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint32_t word = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    const int alpha = static_cast<int>(word >> 24);
    auto channel = [&](int shift) {
        const int premultiplied = static_cast<int>((word >> shift) & 0xff);
        return alpha == 0 ? 0 : (premultiplied * 255 + alpha / 2) / alpha;
    };
    return {channel(16), channel(8), channel(0), alpha};
}

constexpr Pixel white{255, 255, 255, 255};
constexpr Pixel red{255, 0, 0, 255};
constexpr Pixel green{0, 255, 0, 255};
constexpr Pixel blue{0, 0, 255, 255};

}  // namespace kit::testing
