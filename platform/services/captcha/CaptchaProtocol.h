#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

namespace kit::captcha {

// The slide puzzle's server protocol, all answers JSON:
//   GET  {base}/get-slide?gt=G&challenge=C → {"image", "piece", "pieceY", "width", "height"}
//   POST {base}/check-slide, form gt, challenge, x → {"success": true, "validate", "seccode"} or {"success": false}
// where {base} is the folder of the registration address ({base}/register-slide).

// The longest answer the widget takes from its server.
inline constexpr std::size_t maximumAnswerBytes = 4 * 1024 * 1024;

// The address beside the registration address with the last path segment `name`; none when the
// registration address is no http or https address with a host.
std::optional<URL> siblingAddress(std::string_view registerEndpoint, std::string_view name);

// A puzzle as the server sends it: both pictures checked to be PNG and of a size the widget can show,
// not yet decoded. Sizes in points.
struct Puzzle {
    std::string picturePNG;
    std::string piecePNG;
    double pieceY = 0;
    double width = 0;
    double height = 0;
};
// Any thread.
Result<Puzzle> parsePuzzle(std::string_view body);

// The server's word on a placed piece: passed (with its validate and seccode) or not.
struct CheckAnswer {
    bool passed = false;
    std::string validate;
    std::string seccode;
};
Result<CheckAnswer> parseCheckAnswer(std::string_view body);

// The registration values as the widget uses them: gt and challenge as text (other values as their
// JSON, absent ones empty).
std::string registrationText(const Value& registration, const char* key);

}  // namespace kit::captcha
