/*
 * Splits a data: address at its first comma into a header and a payload, then turns them into a
 * media type and bytes. The header says whether base64 applies. The payload is bounded by its
 * length, percent-unescaped and, for base64, stripped of whitespace, checked and decoded, in that
 * order. A failure at one of these steps comes back in the Result with its reason.
 */
#include "platform/foundation/DataURL.h"

#include <glib.h>

#include <cctype>

#include "platform/foundation/Unique.h"

namespace kit {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // The length is tested first because the comparison may read prefix.size() characters, and a
    // view need not end in a NUL.
    return text.size() >= prefix.size() && g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && startsWithIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

bool isDataURL(std::string_view text)
{
    return startsWithIgnoringCase(text, "data:");
}

Result<DataURLContents> decodeDataURL(std::string_view address, std::size_t maxBytes)
{
    using Failure = Result<DataURLContents>;
    if (!isDataURL(address))
        return Failure::failure("not a data: address");
    const auto comma = address.find(',');
    if (comma == std::string_view::npos)
        return Failure::failure("a data: address without the comma before its contents");
    // 5 is the length of "data:", which holds no comma, so comma - 5 cannot underflow.
    // "data:image/png;base64,AAAA" gives the header "image/png;base64" and the payload "AAAA".
    std::string_view header = address.substr(5, comma - 5);
    const std::string_view payload = address.substr(comma + 1);
    const bool base64 = endsWithIgnoringCase(header, ";base64");
    if (base64)
        header.remove_suffix(7);

    // Escapes and base64 only shrink what they encode: the text's length bounds the bytes.
    const std::size_t mostBytes = base64 ? payload.size() / 4 * 3 + 3 : payload.size();
    // For 10 base64 characters the bound is 10 / 4 * 3 + 3 = 9 bytes; the added 3 covers the group
    // that the division cuts off.
    if (mostBytes > maxBytes)
        return Failure::failure("a data: address of up to " + std::to_string(mostBytes) + " bytes, over the " +
                                std::to_string(maxBytes) + " allowed");

    GError* error = nullptr;
    const Unique<GBytes, g_bytes_unref> unescaped(
        g_uri_unescape_bytes(payload.data(), static_cast<gssize>(payload.size()), nullptr, &error));
    if (!unescaped) {
        // The message is copied because g_clear_error frees it.
        std::string reason = error ? error->message : "a malformed escape";
        g_clear_error(&error);
        return Failure::failure("the data: address's contents do not decode: " + reason);
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(unescaped.get(), &size));
    DataURLContents contents;
    // A header that has only parameters keeps them behind the default type: ";charset=utf-8"
    // becomes "text/plain;charset=utf-8".
    if (header.empty())
        contents.mediaType = "text/plain;charset=US-ASCII";
    else
        contents.mediaType = (header.front() == ';' ? "text/plain" : "") + std::string(header);
    if (!base64) {
        // GLib gives a null pointer for empty bytes, and assign must not be handed one.
        contents.bytes.assign(data ? data : "", size);
        return contents;
    }
    // Base64 may be wrapped or spaced; anything else outside its alphabet makes it no base64.
    std::string text;
    text.reserve(size);
    // This runs after unescaping, so whitespace written as "%0A" is dropped too.
    for (gsize i = 0; i < size; ++i) {
        const char c = data[i];
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=')
            return Failure::failure("the data: address's contents are not base64");
        text.push_back(c);
    }
    gsize decodedSize = 0;
    const Unique<guchar, g_free> decoded(g_base64_decode(text.c_str(), &decodedSize));
    contents.bytes.assign(reinterpret_cast<const char*>(decoded.get()), decodedSize);
    return contents;
}

}  // namespace kit
