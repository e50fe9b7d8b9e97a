#include <gtest/gtest.h>

#include "platform/script/views/ImageSource.h"

using namespace kit;

// Which of an RCTImageView's sources it shows: the variant whose pixels come nearest the view's.

TEST(ImageSource, TheVariantNearestTheViewsPixelsIsChosen)
{
    const auto sources = ImageSource::listFrom(Value::parse(R"([
        {"uri": "small.png", "width": 10, "height": 10, "scale": 1},
        {"uri": "medium.png", "width": 10, "height": 10, "scale": 2},
        {"uri": "large.png", "width": 100, "height": 100, "scale": 1}
    ])"),
                                               "test");
    ASSERT_EQ(sources.size(), 3u);
    static const struct {
        Size view;
        double screenScale;
        const char* expected;
    } cases[] = {
        {{10, 10}, 1, "small.png"},
        {{10, 10}, 2, "medium.png"},
        {{10, 10}, 3, "medium.png"},
        {{80, 80}, 1, "large.png"},
        {{50, 50}, 2, "large.png"},
        {{0, 0}, 2, "small.png"},     // not laid out yet: the first
        {{10, 0}, 2, "small.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageSource::best(sources, c.view, c.screenScale)->uri, c.expected)
            << c.view.width << "x" << c.view.height << " @" << c.screenScale;
}

TEST(ImageSource, SourcesAreReadFromAListOrOneObjectAndBadEntriesAreLeftOut)
{
    static const struct {
        const char* props;
        std::vector<std::string> uris;
    } cases[] = {
        {R"([{"uri": "a.png"}, {"uri": "b.png"}])", {"a.png", "b.png"}},
        {R"({"uri": "file:///x/assets/logo@2x.png", "scale": 2, "width": 8, "height": 8})", {"file:///x/assets/logo@2x.png"}},
        {R"([{"uri": ""}, {"width": 3}, 7, "c.png", {"uri": "d.png"}])", {"d.png"}},
        {"null", {}},
        {"[]", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> uris;
        for (const auto& source : ImageSource::listFrom(Value::parse(c.props), "test"))
            uris.push_back(source.uri);
        EXPECT_EQ(uris, c.uris) << c.props;
    }
    const auto read = ImageSource::listFrom(
        Value::parse(R"({"uri": "u", "scale": 3, "width": 4, "height": 5, "headers": {"A": "b"}})"), "test");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].scale, 3);
    EXPECT_EQ(read[0].size, (Size{4, 5}));
    EXPECT_EQ(read[0].headers, Value::parse(R"({"A": "b"})"));
    EXPECT_EQ(ImageSource::listFrom(Value::parse(R"({"uri": "u", "scale": -1})"), "test")[0].scale, 1)
        << "a scale that is not positive is one";
    EXPECT_FALSE(ImageSource::best({}, {10, 10}, 2));
}
