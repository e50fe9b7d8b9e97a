#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"

TEST(Value, ParsingNeverThrowsAndWritingSurvivesInvalidUTF8)
{
    const auto parsed = kit::parseJSON(R"({"gameName": "彩票", "blockRotation": 1})");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value()["gameName"], "彩票");

    for (const char* bad : {"", "{", "{\"a\": }", "[1,]", "nul"}) {
        const auto failed = kit::parseJSON(bad);
        EXPECT_FALSE(failed.ok()) << bad;
        EXPECT_FALSE(failed.error().empty()) << bad;
    }

    EXPECT_EQ(kit::toJSON(kit::Value{{"k", "\xff"}}), "{\"k\":\"\xEF\xBF\xBD\"}");
}

TEST(Log, TapHearsEveryLineAsGivenWhateverTheLevel)
{
    std::vector<std::pair<kit::log::Level, std::string>> lines;
    kit::log::setTap([&](kit::log::Level level, std::string_view text) { lines.emplace_back(level, text); });
    kit::log::debug("============清除缓存============{}", "/tmp/x");
    kit::log::error("code {}", -999);
    kit::log::setTap(nullptr);
    kit::log::info("not heard");

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, kit::log::Level::debug);
    EXPECT_EQ(lines[0].second, "============清除缓存============/tmp/x");
    EXPECT_EQ(lines[1].second, "code -999");
}
