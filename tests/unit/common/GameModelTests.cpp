#include <gtest/gtest.h>

#include "common/GameModel.h"

TEST(GameModel, FillsEveryFieldFromItsKey)
{
    const auto model = GameModel::modelWithDictionary(kit::Value::parse(R"({
        "blockRotation": 1, "gameName": "捕鱼", "floatBoxStyle": 2.5, "gameUrl": "https://example.com/fish",
        "webHiddenNavBar": true, "webViewType": "WKWebView", "key": "fy", "memberToken": "abcdef",
        "unknown": "ignored"})"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->blockRotation, 1);
    EXPECT_EQ(model->gameName, "捕鱼");
    EXPECT_FLOAT_EQ(model->floatBoxStyle, 2.5f);
    EXPECT_EQ(model->gameUrl, "https://example.com/fish");
    EXPECT_TRUE(model->webHiddenNavBar);
    EXPECT_EQ(model->webViewType, "WKWebView");
    EXPECT_EQ(model->key, "fy");
    EXPECT_EQ(model->memberToken, "abcdef");
}

TEST(GameModel, OnlyBlockRotationIsRequiredAndValuesConvert)
{
    static const struct {
        const char* json;
        bool fills;
        std::int64_t lock;
        bool hidden;
        std::optional<std::string> name;
    } cases[] = {
        {R"({"blockRotation": 2})", true, 2, false, std::nullopt},
        {R"({"blockRotation": "1", "webHiddenNavBar": 1})", true, 1, true, std::nullopt},
        {R"({"blockRotation": 0, "webHiddenNavBar": "0", "gameName": 88})", true, 0, false, "88"},
        {R"({"blockRotation": 1.9, "gameName": null})", true, 1, false, std::nullopt},
        {R"({"gameName": "彩票"})", false, 0, false, std::nullopt},
        {R"({"blockRotation": null})", false, 0, false, std::nullopt},
        {R"({"blockRotation": "landscape"})", false, 0, false, std::nullopt},
        {R"([{"blockRotation": 1}])", false, 0, false, std::nullopt},
        {R"("text")", false, 0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto model = GameModel::modelWithDictionary(kit::Value::parse(c.json));
        ASSERT_EQ(model != nullptr, c.fills) << c.json;
        if (!model)
            continue;
        EXPECT_EQ(model->blockRotation, c.lock) << c.json;
        EXPECT_EQ(model->webHiddenNavBar, c.hidden) << c.json;
        EXPECT_EQ(model->gameName, c.name) << c.json;
        EXPECT_EQ(model->floatBoxStyle, 0.0f) << c.json;
        EXPECT_FALSE(model->gameUrl) << c.json;
    }
}
