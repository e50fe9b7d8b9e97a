#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// Characters that stay as they are besides ASCII letters, digits and "-._~" (always kept).
// The URL-query set; note that "%" and "#" are not in it, so both are always encoded.
inline constexpr std::string_view URLQueryAllowedCharacters = "!$&'()*+,;=:@/?";
// Only letters, digits and "-._~" stay.
inline constexpr std::string_view URLUnreservedCharactersOnly = "";

// Encodes every byte outside the allowed set as "%XX" (upper-case hex), so non-ASCII text is
// encoded as its UTF-8 bytes.
std::string percentEncode(std::string_view text, std::string_view alsoAllowed = URLQueryAllowedCharacters);

// An application/x-www-form-urlencoded body: "key=value" for each field in order, joined by "&", each
// key and value percent-encoded with only letters, digits and "-._~" kept, so none can add a field.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);

// Decodes "%XX" sequences; none when a sequence is malformed or the result is not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace kit
