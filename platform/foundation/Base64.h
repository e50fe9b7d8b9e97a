#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Base64 (RFC 4648, with padding), through GLib's coder. Any thread.
std::string base64Encoded(std::string_view bytes);
// None when the text is not base64: a character outside the alphabet, padding anywhere but at the
// end, or a length that is no multiple of four.
std::optional<std::string> base64Decoded(std::string_view text);

}  // namespace kit
