/*
 * Makes addresses in two stages: a check of the characters, then GLib's parser, whose components
 * are copied out. resolving checks the reference in the same way, lets GLib join it to the stored
 * text and sends the result back through parse, so both routes apply the same rules. forLog builds
 * its text from the components rather than cutting the original.
 */
#include "platform/foundation/URL.h"

#include <glib.h>

#include <algorithm>

#include "platform/foundation/Unique.h"

namespace kit {
namespace {

bool isHex(char c)
{
    return g_ascii_isxdigit(c);
}

// Every character is unreserved, reserved, or the start of a well-formed "%XX", and there is at
// most one "#".
bool hasOnlyAddressCharacters(std::string_view text)
{
    static constexpr std::string_view allowedMarks = "-._~:/?#[]@!$&'()*+,;=";
    int hashes = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" at the end fails, while "%41" passes and
            // its digits are skipped.
            if (at + 2 >= text.size() || !isHex(text[at + 1]) || !isHex(text[at + 2]))
                return false;
            at += 2;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
        if (!g_ascii_isalnum(c) && allowedMarks.find(c) == std::string_view::npos)
            return false;
        hashes += c == '#';
    }
    return hashes <= 1;
}

std::optional<std::string> optionalText(const char* text)
{
    // A null from GLib means the component is absent, which stays distinct from one that is
    // present but empty.
    if (!text)
        return std::nullopt;
    return std::string(text);
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text)
{
    if (text.empty() || !hasOnlyAddressCharacters(text))
        return std::nullopt;
    const std::string written(text);
    // The encoded flag keeps escapes as written, so a "%2F" in the path does not turn into a
    // separator.
    Unique<GUri, g_uri_unref> parsed(g_uri_parse(written.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!parsed)
        return std::nullopt;

    URL url;
    url.text_ = written;
    url.scheme_ = g_uri_get_scheme(parsed.get());
    std::transform(url.scheme_.begin(), url.scheme_.end(), url.scheme_.begin(),
                   [](char c) { return g_ascii_tolower(c); });
    if (const char* host = g_uri_get_host(parsed.get()))
        url.host_ = host;
    // GLib gives -1 when the address names no port.
    if (const int port = g_uri_get_port(parsed.get()); port >= 0)
        url.port_ = port;
    url.path_ = g_uri_get_path(parsed.get());
    url.query_ = optionalText(g_uri_get_query(parsed.get()));
    url.fragment_ = optionalText(g_uri_get_fragment(parsed.get()));
    return url;
}

std::optional<URL> URL::resolving(std::string_view reference) const
{
    if (!hasOnlyAddressCharacters(reference))
        return std::nullopt;
    const std::string written(reference);
    Unique<char, g_free> resolved(g_uri_resolve_relative(text_.c_str(), written.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    return resolved ? parse(resolved.get()) : std::nullopt;
}

std::string URL::forLog() const
{
    std::string text = scheme_ + ":";
    if (!host_.empty() || port_) {
        text += "//";
        // The host is kept without brackets, and a colon marks an IPv6 literal, so ::1 with port
        // 80 becomes "[::1]:80".
        text += host_.find(':') == std::string::npos ? host_ : "[" + host_ + "]";
        if (port_)
            text += ":" + std::to_string(*port_);
    }
    text += path_;
    if (!query_)
        return text;
    text += '?';
    std::string_view rest = *query_;
    while (true) {
        const auto end = rest.find('&');
        // Only the first "=" splits a field, and one without it is kept whole as a name:
        // "a=1&b&c=x=y" becomes "a=…&b&c=…".
        const std::string_view field = rest.substr(0, end);
        const auto equals = field.find('=');
        text += field.substr(0, equals);
        if (equals != std::string_view::npos)
            text += "=…";
        if (end == std::string_view::npos)
            break;
        text += '&';
        rest = rest.substr(end + 1);
    }
    return text;
}

}  // namespace kit
