/*
 * Builds colours from packed integers or at random; both colorWithHex forms go through HEX2Color,
 * so its masking and rounding hold for each.
 */
#include "common/Utility.h"

#include <random>

kit::Color Utility::colorWithHex(std::int64_t value)
{
    return HEX2Color(value, 1.0);
}

kit::Color Utility::colorWithHex(std::int64_t value, double alpha)
{
    return HEX2Color(value, alpha);
}

kit::Color Utility::HEX2Color(std::int64_t value, double alpha)
{
    // Each division is done in single precision, then widened.
    const float red = static_cast<float>((value >> 16) & 0xFF) / 255.0f;
    // For 0xFF9B39 the three bytes are 255, 155 and 57, so green is 155 / 255, about 0.61.
    const float green = static_cast<float>((value >> 8) & 0xFF) / 255.0f;
    const float blue = static_cast<float>(value & 0xFF) / 255.0f;
    return {red, green, blue, alpha};
}

kit::Color Utility::colorWithRandom()
{
    // One generator per thread, so concurrent calls need no lock; it is seeded on the thread's
    // first call.
    thread_local std::mt19937 generator{std::random_device{}()};
    const auto component = [] { return static_cast<double>(generator() % 255) / 255.0; };
    const double red = component();
    const double green = component();
    const double blue = component();
    const double alpha = component();
    return {red, green, blue, alpha};
}
