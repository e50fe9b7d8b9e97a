/*
 * Encodes text byte by byte and decodes it back, with form bodies built on the encoder. Decoding
 * is strict: one bad escape, or a result GLib does not accept as UTF-8, discards the whole text.
 */
#include "platform/foundation/PercentEncoding.h"

#include <glib.h>

namespace kit {
namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percentEncode(std::string_view text, std::string_view alsoAllowed)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char raw : text) {
        // A plain char may be negative, and the shift below would then index outside the digits
        // table. Byte 0xC3 gives 12 and 3, so "%C3".
        const auto c = static_cast<unsigned char>(raw);
        if (isUnreserved(c) || (c != '\0' && alsoAllowed.find(raw) != std::string_view::npos)) {
            encoded += raw;
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 0xF];
        }
    }
    return encoded;
}

std::optional<std::string> percentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            decoded += text[at];
            continue;
        }
        // Both digits must be there: "%4" has size 2 and fails, "%41" has size 3 and passes.
        if (at + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[at + 1]);
        const int low = hexValue(text[at + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        at += 2;
    }
    // GLib also refuses a NUL byte here, so "%00" gives none.
    if (!g_utf8_validate_len(decoded.data(), decoded.size(), nullptr))
        return std::nullopt;
    return decoded;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string body;
    for (const auto& [key, value] : fields) {
        // An empty first key still leaves "=" in the body, so the test adds "&" before each later
        // field.
        if (!body.empty())
            body += '&';
        body += percentEncode(key, URLUnreservedCharactersOnly) + '=' + percentEncode(value, URLUnreservedCharactersOnly);
    }
    return body;
}

}  // namespace kit
