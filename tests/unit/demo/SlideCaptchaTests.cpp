/*
 * Walks SlideCaptcha through the calls a client makes: registerSlide hands out gt and challenge,
 * puzzle turns them into two pictures, check compares an answer with the gap, and validate accepts
 * the pair that a right answer returned. The tests read the gap's position through gapX, so they
 * can place an answer at an exact distance from it. pngSize decodes the pictures with GLib and
 * cairo, which proves that they are readable PNG data and not just text of the right form.
 */
#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "demo/SlideCaptcha.h"
#include "platform/foundation/Unique.h"

namespace {

// The size in pixels of a data: address's PNG picture; 0 x 0 when it is none.
std::pair<int, int> pngSize(const std::string& address)
{
    const std::string prefix = "data:image/png;base64,";
    // Searching backwards from position 0 can only match at the very start, so this is a
    // starts-with test.
    if (address.rfind(prefix, 0) != 0)
        return {0, 0};
    gsize length = 0;
    // The decoded buffer is GLib's to allocate and is freed with g_free when this goes out of
    // scope; length receives the decoded size.
    kit::Unique<guchar, g_free> bytes(g_base64_decode(address.c_str() + prefix.size(), &length));
    // A cursor over the decoded bytes. It can live on the stack because cairo reads the whole
    // picture before the create call returns.
    struct Reader {
        const guchar* data;
        gsize left;
    } reader{bytes.get(), length};
    // The plus turns the captureless lambda into the plain function pointer that cairo's C
    // interface takes, so its state travels through the closure pointer.
    kit::Unique<cairo_surface_t, cairo_surface_destroy> picture(cairo_image_surface_create_from_png_stream(
        +[](void* closure, unsigned char* out, unsigned int wanted) {
            auto* from = static_cast<Reader*>(closure);
            // Cairo expects exactly the wanted bytes or an error; copying fewer would run past the
            // end of a truncated picture.
            if (from->left < wanted)
                return CAIRO_STATUS_READ_ERROR;
            std::copy(from->data, from->data + wanted, out);
            from->data += wanted;
            from->left -= wanted;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader));
    // On failure cairo returns a surface in an error state instead of null, so the status has to
    // be asked.
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
        return {0, 0};
    return {cairo_image_surface_get_width(picture.get()), cairo_image_surface_get_height(picture.get())};
}

TEST(SlideCaptchaTest, APuzzleIsAPictureWithAGapAndThePieceThatFillsIt)
{
    SlideCaptcha captcha;
    const auto registered = captcha.registerSlide();
    EXPECT_EQ(registered["success"], 1);
    const std::string gt = registered["gt"], challenge = registered["challenge"];
    EXPECT_NE(captcha.registerSlide()["challenge"], challenge) << "every challenge is new";

    const auto puzzle = captcha.puzzle(gt, challenge);
    ASSERT_TRUE(puzzle);
    // Pictures have two pixels to a point: 600 x 300 pixels for 300 x 150 points, and 100 x 100
    // for a piece of 50 x 50.
    EXPECT_EQ(pngSize((*puzzle)["image"]), std::make_pair(600, 300));
    EXPECT_EQ(pngSize((*puzzle)["piece"]), std::make_pair(100, 100));
    EXPECT_EQ((*puzzle)["width"], 300.0);
    EXPECT_EQ((*puzzle)["height"], 150.0);
    const double y = (*puzzle)["pieceY"];
    EXPECT_GE(y, 10);
    // The height of 150 less the piece's 50 and a margin of 10 gives 90, so the piece stays
    // between 10 and 140.
    EXPECT_LE(y, 150 - 50 - 10);
    const auto gap = captcha.gapX(challenge);
    ASSERT_TRUE(gap);
    EXPECT_GE(*gap, 80);
    EXPECT_LE(*gap, 240);

    EXPECT_FALSE(captcha.puzzle("another", challenge));
    EXPECT_FALSE(captcha.puzzle(gt, "unknown"));
}

TEST(SlideCaptchaTest, ThePieceMustLandWithinFourPointsOfTheGapAndEachPuzzleIsCheckedOnce)
{
    // The tolerance includes its bound: 4 to either side solves, 4.5 does not. NAN compares false
    // with everything, so a check that only rejected distances over 4 would let it pass.
    const struct {
        double offset;
        bool solves;
    } cases[] = {{0, true}, {4, true}, {-4, true}, {4.5, false}, {-30, false}, {NAN, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        SlideCaptcha captcha;
        const auto registered = captcha.registerSlide();
        const std::string gt = registered["gt"], challenge = registered["challenge"];
        ASSERT_TRUE(captcha.puzzle(gt, challenge));
        const double gap = *captcha.gapX(challenge);
        const auto answer = captcha.check(gt, challenge, gap + c.offset);
        EXPECT_EQ(answer["success"], c.solves);
        // Used up either way: a second try needs a new puzzle.
        EXPECT_EQ(captcha.check(gt, challenge, gap), (kit::Value{{"success", false}}));
        if (!c.solves)
            continue;
        const std::string validate = answer["validate"], seccode = answer["seccode"];
        EXPECT_EQ(seccode, validate + "|jordan");
        EXPECT_FALSE(captcha.puzzle(gt, challenge)) << "a solved challenge gets no new puzzle";
    }
    SlideCaptcha captcha;
    EXPECT_EQ(captcha.check("gt", "unknown", 100), (kit::Value{{"success", false}}));
}

TEST(SlideCaptchaTest, OnlyTheAnswerToASolvedChallengeValidatesAndOnlyOnce)
{
    SlideCaptcha captcha;
    const auto registered = captcha.registerSlide();
    const std::string gt = registered["gt"], challenge = registered["challenge"];
    const auto unsolved = captcha.registerSlide()["challenge"].get<std::string>();
    captcha.puzzle(gt, challenge);
    const auto answer = captcha.check(gt, challenge, *captcha.gapX(challenge));
    const std::string validate = answer["validate"], seccode = answer["seccode"];
    const kit::Value fail = {{"status", "fail"}};

    // The refused attempts come before the good one, which shows that a failed validation does not
    // use the answer up. Each changes one part: validate, seccode or challenge.
    EXPECT_EQ(captcha.validate(challenge, validate + "0", seccode), fail);
    EXPECT_EQ(captcha.validate(challenge, validate, "x|jordan"), fail);
    EXPECT_EQ(captcha.validate(unsolved, validate, seccode), fail) << "an answer belongs to its challenge";
    EXPECT_EQ(captcha.validate(challenge, validate, seccode), (kit::Value{{"status", "success"}}));
    EXPECT_EQ(captcha.validate(challenge, validate, seccode), fail) << "once";
    EXPECT_EQ(SlideCaptcha().validate(challenge, validate, seccode), fail) << "another server's key";
}

TEST(SlideCaptchaTest, OnlyTheNewestThousandChallengesAreKept)
{
    SlideCaptcha captcha;
    const auto first = captcha.registerSlide();
    // With the first that makes 1001 registrations, one over the limit, so the oldest is dropped
    // and then refused like an unknown challenge.
    for (int i = 0; i < 1000; ++i)
        captcha.registerSlide();
    EXPECT_FALSE(captcha.puzzle(first["gt"], first["challenge"]));
}

}  // namespace
