/*
 * Compares the output of separateRunOnProducts with the expected user agent for a table of
 * well-formed, run-on, padded and empty strings.
 */
#include <gtest/gtest.h>

#include "platform/gtk/WebKitConversions.h"

TEST(UserAgentTest, RunOnProductsAreSeparatedEndsTrimmedAndValidOnesKept)
{
    // A version may hold letters itself: "15E148Browser_Type" is split before "Browser_Type" and
    // not at the E. Slashes inside a parenthesised comment, as in "(x/y/z)", cause no split.
    const std::pair<std::string, std::string> cases[] = {
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15",
         "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15"},
        {"Safari/605.1.15Browser_Type/Android_APP", "Safari/605.1.15 Browser_Type/Android_APP"},
        {"Mobile/15E148Browser_Type/Android_APP", "Mobile/15E148 Browser_Type/Android_APP"},
        {"A/1 (x/y/z) B/2", "A/1 (x/y/z) B/2"},
        {"Browser_Type/Android_APP", "Browser_Type/Android_APP"},
        {"Version/16.0 Safari/605.1.15 ", "Version/16.0 Safari/605.1.15"},
        {"  ", ""},
        {"", ""},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(kit::gtk::separateRunOnProducts(given), expected) << given;
}
