/*
 * Exercises three captcha functions: one reads a puzzle, one reads the answer to a check, and one
 * turns a registration address into the address of a neighbouring endpoint. The puzzle test gets a
 * good body from a SlideCaptcha in its own process, then spoils a single field per case, so a
 * refusal can only come from that field. The other two tests work from literal text. Results are
 * asserted to hold a value, or to hold none, before the value or the error is read.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <string>

#include "demo/SlideCaptcha.h"
#include "platform/services/captcha/CaptchaProtocol.h"

using namespace kit;

namespace {

std::string dataURL(const std::string& bytes)
{
    // GLib allocates the encoded text, so it is copied into the string first and then released
    // with g_free.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string address = std::string("data:image/png;base64,") + encoded;
    g_free(encoded);
    return address;
}

// Only the signature and the header's size: enough for a check that reads no further.
std::string pngHeader(std::uint32_t width, std::uint32_t height)
{
    // The explicit length is needed because the literal holds NUL bytes: 8 bytes of signature, 4
    // of chunk length and 4 of "IHDR" make 16. Without it the string would end at the first NUL,
    // after the signature.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Each side is written as four bytes, highest first, as PNG stores them: 100'000 is 0x000186A0
    // and becomes 00 01 86 A0.
    for (std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((side >> shift) & 0xff);
    return bytes + std::string(17, '\0');
}

}  // namespace

TEST(CaptchaProtocolTest, APuzzleIsTakenOnlyWithTwoPNGsOfAShowableSize)
{
    SlideCaptcha server;
    const Value registration = server.registerSlide();
    // The puzzle is asked for with the pair that registerSlide just handed out, so both must come
    // from the same registration.
    const Value good = server.puzzle(registration["gt"], registration["challenge"]).value();
    const auto parsed = captcha::parsePuzzle(toJSON(good));
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_TRUE(parsed.value().picturePNG.starts_with("\x89PNG"));
    EXPECT_EQ(parsed.value().width, SlideCaptcha::width);
    EXPECT_EQ(parsed.value().height, SlideCaptcha::height);

    // Works on a copy of the good puzzle, so changes do not add up from one case to the next.
    const auto with = [&](const char* key, Value value) {
        Value changed = good;
        changed[key] = std::move(value);
        return toJSON(changed);
    };
    const struct {
        std::string body;
        const char* says;
    } refused[] = {
        {"<html>busy</html>", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {with("image", 3), "\"image\" is not text"},
        {with("piece", "https://example.invalid/piece.png"), "\"piece\""},
        {with("image", dataURL("GIF89a not a png at all")), "not a PNG"},
        {with("image", dataURL(pngHeader(100'000, 10))), "100000×10 pixels"},
        {with("piece", dataURL(pngHeader(0, 50))), "0×50 pixels"},
        {with("width", "300"), "lacks a number"},
        {with("width", 10'000), "cannot be shown"},
        {with("pieceY", -1), "cannot be shown"},
        {with("pieceY", 150), "cannot be shown"},
    };
    for (const auto& c : refused) {
        const auto result = captcha::parsePuzzle(c.body);
        // The body is cut to 80 characters because some cases carry whole base64 images.
        ASSERT_FALSE(result) << c.body.substr(0, 80);
        EXPECT_NE(result.error().find(c.says), std::string::npos) << result.error();
    }
}

TEST(CaptchaProtocolTest, ACheckAnswerPassesOnlyWithTrueSuccessAndBothTexts)
{
    const auto passed = captcha::parseCheckAnswer(R"({"success": true, "validate": "V", "seccode": "V|jordan"})");
    ASSERT_TRUE(passed);
    EXPECT_TRUE(passed.value().passed);
    EXPECT_EQ(passed.value().validate, "V");
    EXPECT_EQ(passed.value().seccode, "V|jordan");
    // A failed check is still a readable answer: the result holds a value whose passed is false.
    // Only answers that cannot be understood, like those below, give no value at all.
    const auto wrong = captcha::parseCheckAnswer(R"({"success": false})");
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(wrong.value().passed);
    // A number 1 does not count as true, and a success without both texts, or with one that is not
    // text, is refused instead of being taken as a failed check.
    for (const char* refused : {R"({"success": 1})", R"({"success": true, "validate": "V"})",
                                R"({"success": true, "validate": 1, "seccode": "S"})", "<html>", "{}"})
        EXPECT_FALSE(captcha::parseCheckAnswer(refused)) << refused;
}

TEST(CaptchaProtocolTest, TheWidgetsAddressesSitBesideTheRegistrationAddress)
{
    const struct {
        const char* registration;
        const char* expected;
    } cases[] = {
        {"http://127.0.0.1:8080/demo/gt/register-slide", "http://127.0.0.1:8080/demo/gt/get-slide"},
        {"https://captcha.example.com/demo/gt/register-slide?t=1#x", "https://captcha.example.com/demo/gt/get-slide"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/get-slide"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/get-slide"},
        // Neither a query nor a fragment is part of the path, even with a "/" in it.
        {"http://127.0.0.1:8080?t=1", "http://127.0.0.1:8080/get-slide"},
        {"http://127.0.0.1:8080#top", "http://127.0.0.1:8080/get-slide"},
        {"http://127.0.0.1:8080?next=/a/b", "http://127.0.0.1:8080/get-slide"},
        {"https://captcha.example.com/demo/register-slide?next=/a/b#c/d", "https://captcha.example.com/demo/get-slide"},
    };
    // The last path segment is replaced and any query or fragment dropped; an address without a
    // path gets the name directly under its root.
    for (const auto& c : cases) {
        const auto address = captcha::siblingAddress(c.registration, "get-slide");
        ASSERT_TRUE(address) << c.registration;
        EXPECT_EQ(address->absoluteString(), c.expected);
    }
    // Refused are a scheme other than http or https, an empty address, and an http address that
    // names no host.
    EXPECT_FALSE(captcha::siblingAddress("file:///demo/gt/register-slide", "get-slide"));
    EXPECT_FALSE(captcha::siblingAddress("", "get-slide"));
    EXPECT_FALSE(captcha::siblingAddress("http:./demo/register-slide", "get-slide"));
}
