/*
 * Turns hexadecimal colour text into colour components and draws a one-pixel image of a colour.
 */
#include "common/Colors.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "platform/ui/Painter.h"

namespace {

// Reads like a hexadecimal text scanner: skips leading blanks, then takes the digits that follow.
std::uint32_t scanHexPair(std::string_view pair)
{
    // Stops at the first character that is not a hex digit: "8G" gives 8, and no digits give 0.
    size_t at = 0;
    while (at < pair.size() && std::isspace(static_cast<unsigned char>(pair[at])))
        ++at;
    std::uint32_t value = 0;
    for (; at < pair.size() && std::isxdigit(static_cast<unsigned char>(pair[at])); ++at) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pair[at])));
        value = value * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}

std::string_view pairAt(std::string_view digits, size_t index)
{
    // The guard matters because substr throws past the end; a missing pair reads as 0.
    return index < digits.size() ? digits.substr(index, 2) : std::string_view();
}

}  // namespace

kit::Color colorFromHex(std::string_view text, double alpha)
{
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    // "#FF8000" gives 255, 128 and 0, so about 1.0, 0.502 and 0.0. Characters after the sixth
    // digit are ignored.
    return {scanHexPair(pairAt(text, 0)) / 255.0, scanHexPair(pairAt(text, 2)) / 255.0,
            scanHexPair(pairAt(text, 4)) / 255.0, alpha};
}

kit::ImagePtr solidColorImage(const kit::Color& color)
{
    return kit::Image::drawn({1, 1}, 1, [&color](kit::Painter& painter) { painter.fillRect({0, 0, 1, 1}, color); });
}
