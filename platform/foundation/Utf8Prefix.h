#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kit {

// The longest start of a UTF-8 text that fits in `maximumBytes` and ends between characters. Header
// only, so the web-process extension can use it too.
inline std::string_view utf8Prefix(std::string_view text, std::size_t maximumBytes)
{
    if (text.size() <= maximumBytes)
        return text;
    std::size_t end = maximumBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// The text as it is when it fits in `maximumBytes`; otherwise that prefix with "…" after it.
inline std::string utf8Shortened(std::string_view text, std::size_t maximumBytes)
{
    if (text.size() <= maximumBytes)
        return std::string(text);
    return std::string(utf8Prefix(text, maximumBytes)) + "…";
}

}  // namespace kit
