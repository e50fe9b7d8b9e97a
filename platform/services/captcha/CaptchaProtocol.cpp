/*
 * Checks what the captcha server sends before the widget uses it, and derives the server's other
 * addresses from the registration address. parsePuzzle and parseCheckAnswer turn a body into a
 * plain struct or into a failure that says what is wrong, so a caller never gets a half-filled
 * value. parsePuzzle runs both pictures through pngOf, which undoes the data: address and reads
 * the size from the PNG header, then checks the layout numbers. No state is kept between calls.
 */
#include "platform/services/captcha/CaptchaProtocol.h"

#include <cstdint>

#include <fmt/format.h>

#include "platform/foundation/DataURL.h"

namespace kit::captcha {
namespace {

constexpr std::string_view pngSignature = "\x89PNG\r\n\x1a\n";
// A puzzle is a few hundred points wide at most, drawn at up to 3 pixels a point.
constexpr std::uint32_t largestPictureSide = 2048;
constexpr double largestPuzzleWidth = 400;
constexpr double largestPuzzleHeight = 300;
constexpr double smallestSide = 20;

// The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the bytes
// already read. The bytes 00 00 01 90 give 400. The caller must make sure that four bytes exist
// from `at` on.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The PNG inside a data: address, its size read from its header before anything decodes it.
Result<std::string> pngOf(const Value& answer, const char* key)
{
    if (!answer.contains(key) || !answer[key].is_string())
        return Result<std::string>::failure(fmt::format("\"{}\" is not text", key));
    auto contents = decodeDataURL(answer[key].get<std::string>(), maximumAnswerBytes);
    if (!contents)
        return Result<std::string>::failure(fmt::format("\"{}\": {}", key, contents.error()));
    std::string& png = contents.value().bytes;
    // The signature, then the IHDR chunk: length, type, width, height.
    if (png.size() < 24 || !png.starts_with(pngSignature) || png.compare(12, 4, "IHDR") != 0)
        return Result<std::string>::failure(fmt::format("\"{}\" is not a PNG picture", key));
    const std::uint32_t width = bigEndian32(png, 16);
    const std::uint32_t height = bigEndian32(png, 20);
    if (width == 0 || height == 0 || width > largestPictureSide || height > largestPictureSide)
        return Result<std::string>::failure(fmt::format("\"{}\" is {}×{} pixels; at most {} a side is shown", key, width, height, largestPictureSide));
    return std::move(png);
}

std::optional<double> number(const Value& answer, const char* key)
{
    if (!answer.contains(key) || !answer[key].is_number())
        return std::nullopt;
    return answer[key].get<double>();
}

}  // namespace

std::optional<URL> siblingAddress(std::string_view registerEndpoint, std::string_view name)
{
    const auto address = URL::parse(registerEndpoint);
    if (!address || !address->isHTTP() || address->host().empty())
        return std::nullopt;
    std::string text(registerEndpoint);
    // The authority ends at the path, the query or the fragment, whichever comes first; a "/" in a query
    // or a fragment is none of the path's.
    const std::size_t authorityEnd = std::min(text.find_first_of("/?#", text.find("://") + 3), text.size());
    // With the query gone, the last "/" is the path's own: host/a/register-slide?next=/b becomes
    // host/a/register-slide, is cut to host/a/ and then gets `name`.
    text.erase(std::min(text.find_first_of("?#", authorityEnd), text.size()));
    // Without a path, the last "/" would be one of the two after the scheme, and the cut below
    // would remove the host.
    if (text.size() == authorityEnd)
        return URL::parse(text + "/" + std::string(name));
    text.erase(text.rfind('/') + 1);
    return URL::parse(text + std::string(name));
}

Result<Puzzle> parsePuzzle(std::string_view body)
{
    auto parsed = parseJSON(body);
    if (!parsed || !parsed.value().is_object())
        return Result<Puzzle>::failure("the puzzle is not a JSON object");
    const Value& answer = parsed.value();
    auto picture = pngOf(answer, "image");
    if (!picture)
        return Result<Puzzle>::failure(picture.error());
    auto piece = pngOf(answer, "piece");
    if (!piece)
        return Result<Puzzle>::failure(piece.error());
    const auto pieceY = number(answer, "pieceY");
    const auto width = number(answer, "width");
    const auto height = number(answer, "height");
    if (!pieceY || !width || !height)
        return Result<Puzzle>::failure("the puzzle lacks a number \"pieceY\", \"width\" or \"height\"");
    // Written as the negation of what is accepted, so that a NaN, for which every comparison is
    // false, is refused too. The piece's top must lie inside the picture: with a height of 150, a
    // pieceY of 149 passes and 150 does not.
    if (!(*width >= smallestSide && *width <= largestPuzzleWidth && *height >= smallestSide &&
          *height <= largestPuzzleHeight && *pieceY >= 0 && *pieceY < *height))
        return Result<Puzzle>::failure(fmt::format("a puzzle of {}×{} points with the piece at {} cannot be shown", *width, *height, *pieceY));
    return Puzzle{std::move(picture.value()), std::move(piece.value()), *pieceY, *width, *height};
}

Result<CheckAnswer> parseCheckAnswer(std::string_view body)
{
    auto parsed = parseJSON(body);
    if (!parsed || !parsed.value().is_object() || !parsed.value().contains("success") ||
        !parsed.value()["success"].is_boolean())
        return Result<CheckAnswer>::failure("the check's answer is not a JSON object with a true or false \"success\"");
    const Value& answer = parsed.value();
    // A wrong placement is a valid answer, so it returns a value with `passed` false. Failure is
    // kept for bodies that break the protocol.
    if (!answer["success"].get<bool>())
        return CheckAnswer{};
    if (!answer.contains("validate") || !answer["validate"].is_string() || !answer.contains("seccode") ||
        !answer["seccode"].is_string())
        return Result<CheckAnswer>::failure("a passed check's answer lacks its \"validate\" or \"seccode\" text");
    return CheckAnswer{true, answer["validate"].get<std::string>(), answer["seccode"].get<std::string>()};
}

std::string registrationText(const Value& registration, const char* key)
{
    if (!registration.is_object() || !registration.contains(key) || registration[key].is_null())
        return {};
    const Value& value = registration[key];
    // A string goes out as it is, since its JSON form would add quotes; a number such as 12
    // becomes the text "12".
    return value.is_string() ? value.get<std::string>() : toJSON(value);
}

}  // namespace kit::captcha
