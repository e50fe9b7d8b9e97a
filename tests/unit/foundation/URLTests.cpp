#include <gtest/gtest.h>

#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/URL.h"

using kit::URL;

TEST(PercentEncoding, EncodesEverythingOutsideTheQuerySetAsUTF8Bytes)
{
    static const struct {
        const char* input;
        const char* encoded;
    } cases[] = {
        {"a b", "a%20b"},
        {"100%", "100%25"},
        {"page#top", "page%23top"},
        {"彩票", "%E5%BD%A9%E7%A5%A8"},
        {"http://h/a%20b", "http://h/a%2520b"},  // already encoded text is encoded again
        {"line\nbreak", "line%0Abreak"},
        {"k=v&x=1:2@h/p?q", "k=v&x=1:2@h/p?q"},
        {"-._~!$'()*+,;", "-._~!$'()*+,;"},
        {"<>\"{}|\\^`[]", "%3C%3E%22%7B%7D%7C%5C%5E%60%5B%5D"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::percentEncode(c.input), c.encoded) << c.input;
}

TEST(PercentEncoding, UnreservedOnlySetEncodesDelimitersToo)
{
    EXPECT_EQ(kit::percentEncode("a=b&c d/?", kit::URLUnreservedCharactersOnly), "a%3Db%26c%20d%2F%3F");
    EXPECT_EQ(kit::percentEncode(std::string_view("a\0b", 3)), "a%00b");
}

TEST(PercentEncoding, DecodingReversesEncodingAndRejectsBadSequences)
{
    for (const char* text : {"a b", "100%", "彩票 #1", "line\nbreak", "%41"})
        EXPECT_EQ(kit::percentDecode(kit::percentEncode(text)), std::string(text)) << text;
    EXPECT_EQ(kit::percentDecode("a+b%2Bc"), "a+b+c");
    for (const char* bad : {"%", "%4", "%zz", "abc%2", "%FF%FE"})
        EXPECT_EQ(kit::percentDecode(bad), std::nullopt) << bad;
}

TEST(URL, FormsOnlyFromValidAbsoluteAddresses)
{
    static const struct {
        const char* text;
        bool forms;
    } cases[] = {
        {"https://example.com/game?id=1&x=%E5%BD%A9#top", true},
        {"http://127.0.0.1:8080/", true},
        {"itms-apps://itunes.example/app/id1", true},
        {"mailto:someone@example.com", true},
        {"http://[::1]:80/", true},
        {"http://example.com/a b", false},
        {"http://example.com/彩票", false},
        {"http://example.com/%zz", false},
        {"http://example.com/%2", false},
        {"http://example.com/\n", false},
        {"http://example.com/a\"b", false},
        {"http://example.com/{x}", false},
        {"http://example.com/#a#b", false},
        {"/relative/path", false},
        {"", false},
        {"http://example.com:port/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(URL::parse(c.text).has_value(), c.forms) << c.text;
}

TEST(URL, GivesItsComponentsAsWritten)
{
    const auto url = URL::parse("HTTPS://Example.com:8443/a%20b/c?q=%E5%BD%A9&r=1#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a%20b/c");
    EXPECT_EQ(url->query(), "q=%E5%BD%A9&r=1");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->absoluteString(), "HTTPS://Example.com:8443/a%20b/c?q=%E5%BD%A9&r=1#frag");
    EXPECT_TRUE(url->isHTTP());

    const auto bare = URL::parse("http://example.com");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->port(), std::nullopt);
    EXPECT_EQ(bare->query(), std::nullopt);
    EXPECT_EQ(bare->fragment(), std::nullopt);
}

TEST(URL, AnAddressFormsAfterPercentEncodingInvalidText)
{
    const auto url = URL::parse(kit::percentEncode("http://example.com/游戏 大厅?a=1"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), "/%E6%B8%B8%E6%88%8F%20%E5%A4%A7%E5%8E%85");
}

TEST(URL, ALogLineShowsTheAddressWithoutUserFragmentOrQueryValues)
{
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"https://game.example.com/play?token=abc123&lang=zh#seat=9", "https://game.example.com/play?token=…&lang=…"},
        {"https://user:secret@example.com:8443/a/b", "https://example.com:8443/a/b"},
        {"http://127.0.0.1:8080/demo?flag&x=", "http://127.0.0.1:8080/demo?flag&x=…"},
        {"http://[::1]:9/p?", "http://[::1]:9/p?"},
        {"mailto:someone@example.com?subject=hi", "mailto:someone@example.com?subject=…"},
        {"https://example.com", "https://example.com"},
    };
    for (const auto& c : cases) {
        const auto url = kit::URL::parse(c.address);
        ASSERT_TRUE(url) << c.address;
        EXPECT_EQ(url->forLog(), c.shown) << c.address;
    }
}

TEST(URL, AReferenceResolvesAgainstTheAddressAsALinkWould)
{
    const auto base = kit::URL::parse("https://cdn.example.com/station/manifest.json?appVersion=1.2&station=s");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"lobby-8.js", "https://cdn.example.com/station/lobby-8.js"},
        {"../other/lobby.js", "https://cdn.example.com/other/lobby.js"},
        {"/root.js?v=2", "https://cdn.example.com/root.js?v=2"},
        {"http://mirror.example.com/lobby.js", "http://mirror.example.com/lobby.js"},
        {"//mirror.example.com/a.js", "https://mirror.example.com/a.js"},
    };
    for (const auto& [reference, expected] : cases) {
        const auto resolved = base->resolving(reference);
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->absoluteString(), expected) << reference;
    }
    EXPECT_FALSE(base->resolving("lobby 8.js")) << "not address text";
    EXPECT_FALSE(base->resolving("bad%zz.js"));
}
