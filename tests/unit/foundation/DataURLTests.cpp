/*
 * Feeds tables of addresses to decodeDataURL, one of addresses that decode and one of addresses
 * that are refused. The first compares media type and bytes exactly; the second looks for a
 * fragment of the error, so the rest of its wording may change.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/DataURL.h"

TEST(DataURL, DecodesEscapedAndBase64ContentsWithTheirMediaType)
{
    // The scheme and the base64 marker match in any case, and escaped or plain white space inside
    // base64 is skipped. With no type given, text/plain is assumed, keeping a charset if there is
    // one. The explicit length of 5 keeps the zero byte in "a b\0c", where a plain literal would
    // end.
    static const struct {
        const char* address;
        std::string mediaType;
        std::string bytes;
    } cases[] = {
        {"data:image/png;base64,iVBORw0KGgo=", "image/png", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"DATA:image/png;BASE64,iVBO%0ARw0K Ggo=", "image/png", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"data:,a%20b%00c", "text/plain;charset=US-ASCII", std::string("a b\0c", 5)},
        {"data:;charset=utf-8,%E4%B8%AD", "text/plain;charset=utf-8", "中"},
        {"data:text/html,", "text/html", ""},
    };
    for (const auto& c : cases) {
        const auto decoded = kit::decodeDataURL(c.address, 1024);
        ASSERT_TRUE(decoded) << c.address << ": " << decoded.error();
        EXPECT_EQ(decoded.value().mediaType, c.mediaType) << c.address;
        EXPECT_EQ(decoded.value().bytes, c.bytes) << c.address;
    }
}

TEST(DataURL, RefusesWhatIsNoDataAddressOrCouldBeTooLargeBeforeDecoding)
{
    static const struct {
        std::string address;
        std::size_t maxBytes;
        const char* error;
    } cases[] = {
        {"https://h.test/a.png", 1024, "not a data: address"},
        {"data:image/png;base64", 1024, "without the comma"},
        {"data:image/png;base64,iVBO*Rw0K", 1024, "not base64"},
        {"data:,%zz", 1024, "do not decode"},
        // 16 base64 characters make at most 12 bytes; 15 text characters at most 15.
        {"data:;base64,AAAAAAAAAAAAAAAA", 11, "over the 11 allowed"},
        {"data:," + std::string(15, 'x'), 14, "over the 14 allowed"},
    };
    for (const auto& c : cases) {
        const auto decoded = kit::decodeDataURL(c.address, c.maxBytes);
        ASSERT_FALSE(decoded) << c.address;
        EXPECT_NE(decoded.error().find(c.error), std::string::npos) << c.address << ": " << decoded.error();
    }
    // The limit itself is allowed: 14 bytes pass at 14, while 15 were refused above.
    EXPECT_TRUE(kit::decodeDataURL("data:," + std::string(14, 'x'), 14));
}
