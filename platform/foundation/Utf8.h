#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace kit::utf8 {

// Stepping through UTF-8 text by characters (code points), and counting it as JavaScript counts a
// string's length (UTF-16 units). Offsets are byte offsets; a continuation byte is never a boundary.

inline bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The boundary after the character at `offset` (the end stays the end).
inline std::size_t next(std::string_view text, std::size_t offset)
{
    if (offset >= text.size())
        return text.size();
    ++offset;
    while (offset < text.size() && isContinuation(text[offset]))
        ++offset;
    return offset;
}

// The boundary before `offset` (the start stays the start).
inline std::size_t previous(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    if (offset == 0)
        return 0;
    --offset;
    while (offset > 0 && isContinuation(text[offset]))
        --offset;
    return offset;
}

// `offset`, moved back onto a character boundary within the text.
inline std::size_t boundaryAtOrBefore(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    while (offset > 0 && offset < text.size() && isContinuation(text[offset]))
        --offset;
    return offset;
}

// UTF-16 units: two for a character beyond the basic plane (a four-byte sequence), else one.
inline std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size(); at = next(text, at))
        units += (static_cast<unsigned char>(text[at]) >= 0xF0) ? 2 : 1;
    return units;
}

// The byte offset of the UTF-16 unit `units` into the text (the end when past it); a unit inside a
// surrogate pair rounds down to its character.
inline std::size_t offsetOfUtf16(std::string_view text, std::size_t units)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t width = (static_cast<unsigned char>(text[at]) >= 0xF0) ? 2 : 1;
        if (units < width)
            break;
        units -= width;
        at = next(text, at);
    }
    return at;
}

}  // namespace kit::utf8
