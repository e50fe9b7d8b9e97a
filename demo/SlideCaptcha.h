#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// The slide-puzzle captcha as a captcha server runs it, for the demo site: it registers challenges,
// draws each challenge's puzzle (a textured picture with a gap at a random place, and the piece that
// fills it), checks where the member dropped the piece (within 4 points of the gap) and validates the
// result the widget reports. The answer to a solved challenge is an HMAC of the challenge under a key
// made for this server's run, so only this server can issue or check it; each challenge is solved and
// validated once. Answers are the JSON bodies of the demo site's /demo/gt/ addresses. Main thread.
class SlideCaptcha {
public:
    static constexpr double width = 300;
    static constexpr double height = 150;
    static constexpr double pieceSize = 50;
    static constexpr double tolerance = 4;

    SlideCaptcha();

    // {"gt": G, "challenge": C, "success": 1}: a new challenge.
    kit::Value registerSlide();
    // {"image", "piece", "pieceY", "width", "height"} (PNG pictures as data: addresses, sizes in
    // points): a new puzzle for the challenge, replacing the one before; none for an unknown challenge.
    std::optional<kit::Value> puzzle(const std::string& gt, const std::string& challenge);
    // {"success": true, "validate": V, "seccode": S} when the piece's left edge `x` is within the
    // tolerance of the gap, else {"success": false}. Either way the puzzle is used up.
    kit::Value check(const std::string& gt, const std::string& challenge, double x);
    // {"status": "success"} for the answer to a solved challenge, once; else {"status": "fail"}.
    kit::Value validate(const std::string& challenge, const std::string& validate, const std::string& seccode);

    // For the app's own tour and tests: where the gap of the challenge's current puzzle is.
    std::optional<double> gapX(const std::string& challenge) const;

private:
    struct Challenge {
        std::optional<double> gapX;
        double gapY = 0;
        bool solved = false;
        bool validated = false;
    };

    std::string answerFor(const std::string& challenge) const;
    void forgetOldest();

    std::string gt_;
    std::string key_;
    // By challenge, oldest first by serial, so the map cannot grow without bound.
    std::map<std::string, Challenge> challenges_;
    std::map<std::size_t, std::string> order_;
    std::size_t serial_ = 0;
};
