// The captcha server's answers, from a server the check's configuration names: the puzzle, the word on a
// placed piece, and the addresses the widget derives from the registration address. A puzzle that is
// taken has PNG pictures and a piece inside it; the puzzle's address is an http address whose path ends
// in the puzzle's name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/services/captcha/CaptchaProtocol.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto body = fuzz::text(data, size);
    if (auto puzzle = kit::captcha::parsePuzzle(body)) {
        const auto& taken = puzzle.value();
        constexpr std::string_view png = "\x89PNG\r\n\x1a\n";
        if (!taken.picturePNG.starts_with(png) || !taken.piecePNG.starts_with(png))
            fuzz::finding("a puzzle was taken with a picture that is no PNG", body);
        if (!(taken.width > 0 && taken.height > 0 && taken.pieceY >= 0 && taken.pieceY < taken.height))
            fuzz::finding("a puzzle was taken with the piece outside it", body);
    }
    kit::captcha::parseCheckAnswer(body);

    // The registration address as the configuration gives it.
    if (const auto sibling = kit::captcha::siblingAddress(body, "get-slide")) {
        if (!sibling->isHTTP() || !sibling->path().ends_with("/get-slide"))
            fuzz::finding("the puzzle's address is not beside the registration address", body,
                          sibling->absoluteString());
    }
    if (auto registration = kit::parseJSON(body)) {
        kit::captcha::registrationText(registration.value(), "gt");
        kit::captcha::registrationText(registration.value(), "challenge");
    }
    return 0;
}
