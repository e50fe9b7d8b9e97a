#include "platform/foundation/Base64.h"

#include <glib.h>

#include "platform/foundation/Unique.h"

namespace kit {

std::string base64Encoded(std::string_view bytes)
{
    const Unique<char, g_free> text(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return text.get();
}

std::optional<std::string> base64Decoded(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    const auto body = text.substr(0, text.find_last_not_of('=') + 1);
    if (text.size() - body.size() > 2)
        return std::nullopt;
    for (const char c : body)
        if (!g_ascii_isalnum(c) && c != '+' && c != '/')
            return std::nullopt;
    if (text.empty())
        return std::string();
    const std::string terminated(text);
    gsize length = 0;
    const Unique<guchar, g_free> bytes(g_base64_decode(terminated.c_str(), &length));
    return std::string(reinterpret_cast<const char*>(bytes.get()), length);
}

}  // namespace kit
