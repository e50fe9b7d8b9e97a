#include <gtest/gtest.h>

#include <string>

#include "bridge/GameParametersLog.h"
#include "platform/foundation/Value.h"

namespace {

constexpr char token[] = "SENTINEL-7f3a9c";

}  // namespace

TEST(GameParametersLog, TheTokenIsMaskedWhereverParsedParametersHoldIt)
{
    const kit::Value parsed = {{"gameUrl", "http://h.test/"},
                               {"memberToken", token},
                               {"more", kit::Value::array({{{"memberToken", 12345678}}})}};
    const std::string line = loggableGameParameters(parsed);
    EXPECT_EQ(line.find("SENTINEL"), std::string::npos) << line;
    EXPECT_EQ(line.find("345"), std::string::npos) << line;
    EXPECT_NE(line.find("\"memberToken\":\"SE***********9c\""), std::string::npos) << line;
    EXPECT_NE(line.find("http://h.test/"), std::string::npos) << line;
}

TEST(GameParametersLog, AddressesShowNeitherQueryValuesNorFragmentsNorUserInformation)
{
    const kit::Value parsed = {{"gameUrl", "https://user:SECRET@h.test/play?token=SECRET&lang=zh#SECRET"},
                               {"deep", {{"back", "http://h.test/x y?token=SECRET"}}},
                               {"gameName", "测试?#"}};
    EXPECT_EQ(
        loggableGameParameters(parsed),
        R"({"deep":{"back":"http://h.test/x y…"},"gameName":"测试?#","gameUrl":"https://h.test/play?token=…&lang=…"})");
    EXPECT_EQ(
        loggableGameParametersText(R"({"gameUrl":"http://h.test/a?token=SECRET#SECRET", "memberToken":"abcdef", oops)"),
        R"({"gameUrl":"http://h.test/a?token=…", "memberToken":"ab**ef", oops)");
}

TEST(GameParametersLog, TheTokenIsMaskedInTextThatIsNotJson)
{
    static const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {R"({"memberToken":"SENTINEL-7f3a9c", oops)", R"({"memberToken":"SE***********9c", oops)"},
        {R"({"memberToken" : "SENTINEL-7f3a9c)", R"({"memberToken" : "SE***********9c)"},
        {R"({"memberToken":"SENTI\"NEL-7f3a9c"} x)", R"({"memberToken":"SE*************9c"} x)"},
        {R"({memberToken: SENTINEL-7f3a9c, key: 'fg')", R"({memberToken: SE***********9c, key: 'fg')"},
        {R"(memberToken=SENTINEL-7f3a9c)", R"(memberToken=SE***********9c)"},
        {R"({"memberToken":"ab" "gameUrl": "u")", R"({"memberToken":"**" "gameUrl": "u")"},
        {R"({"memberToken":)", R"({"memberToken":)"},
        {"no token here {", "no token here {"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loggableGameParametersText(c.text), c.shown) << c.text;
}
