#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kit::testing {

// A PNG of a few dozen bytes whose header says width × height: a valid IHDR (8-bit RGB) and an IDAT
// of one compressed byte. Any reader that believes the header before decoding allocates the lot.
inline std::string pngBomb(std::uint32_t width, std::uint32_t height)
{
    const auto bigEndian = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    };
    const auto crc32 = [](std::string_view bytes) {
        std::uint32_t crc = 0xffffffff;
        for (unsigned char byte : bytes) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
        }
        return ~crc;
    };
    const auto chunk = [&](std::string_view type, std::string_view data) {
        const std::string typed = std::string(type) + std::string(data);
        return bigEndian(static_cast<std::uint32_t>(data.size())) + typed + bigEndian(crc32(typed));
    };
    const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + chunk("IEND", "");
}

}  // namespace kit::testing
