/*
 * Checks how the raw bytes of a push are sorted into notification, custom message or unusable, and
 * which title and body a notification then shows. Classification is driven by a table that
 * includes both sides of the depth limit; the size limit is tested from above in the table and
 * exactly at its edge afterwards. The text tests start from parsed values, so they do not depend
 * on classification.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/services/push/PushPayload.h"

using kit::NotificationTexts;
using kit::PushMessage;
using kit::Value;

namespace {

// An object whose arrays nest to `depth` levels, itself included.
std::string nestedTo(int depth)
{
    // The object itself is the first level: a depth of 3 gives {"a": [[]]}. The depth must be at
    // least 1, since depth - 1 becomes an unsigned length.
    return "{\"a\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

}  // namespace

TEST(PushPayloadTest, APushIsANotificationWhenItsApsHasAnAlertACustomMessageWhenOtherwiseAnObjectAndNothingElse)
{
    using Kind = PushMessage::Kind;
    // The last case puts 100 brackets inside a string, after an escaped quote and an escaped
    // backslash: they must not count as nesting.
    const struct {
        std::string bytes;
        Kind kind;
        const char* reason;
    } cases[] = {
        {R"({"aps": {"alert": "开奖了"}, "gameId": 7})", Kind::remoteNotification, ""},
        {R"({"aps": {"alert": {"title": "T", "body": "B"}, "badge": 1}})", Kind::remoteNotification, ""},
        {R"({"aps": {"badge": 3}})", Kind::customMessage, ""},
        {R"({"aps": "alert"})", Kind::customMessage, ""},
        {R"({"type": "balance", "amount": 10})", Kind::customMessage, ""},
        {"{}", Kind::customMessage, ""},
        {"[1, 2]", Kind::unusable, "not an object"},
        {"\"text\"", Kind::unusable, "not an object"},
        {"not json", Kind::unusable, "not JSON"},
        {"", Kind::unusable, "not JSON"},
        {R"({"x": ")" + std::string(4090, 'a') + "\"}", Kind::unusable, "over the limit of 4096"},
        {nestedTo(kit::maximumPushDepth), Kind::customMessage, ""},
        {nestedTo(kit::maximumPushDepth + 1), Kind::unusable, "nested deeper than 64 levels"},
        {R"({"s": "\"\\)" + std::string(100, '[') + "\"}", Kind::customMessage, ""},
    };
    for (const auto& c : cases) {
        const auto message = PushMessage::classify(c.bytes);
        EXPECT_EQ(message.kind, c.kind) << c.bytes.substr(0, 60);
        // An empty expected reason is found in any string, so for usable kinds this line checks
        // nothing.
        EXPECT_NE(message.reason.find(c.reason), std::string::npos) << message.reason;
        if (c.kind != Kind::unusable) {
            EXPECT_EQ(message.payload, Value::parse(c.bytes)) << "the whole object is the payload";
        }
    }
    // Exactly at the limit is taken.
    const std::string atLimit = R"({"x": ")" + std::string(4096 - 9, 'a') + "\"}";
    // The text around the letters takes 9 bytes, 7 before and 2 after, so 4087 letters make
    // exactly 4096. The refused case in the table has 4090 letters and so 4099 bytes.
    ASSERT_EQ(atLimit.size(), 4096u);
    EXPECT_EQ(PushMessage::classify(atLimit).kind, Kind::customMessage);
}

TEST(PushPayloadTest, ANotificationShowsItsAlertAsBodyOrItsTitleAndBody)
{
    EXPECT_EQ(NotificationTexts::of(Value::parse(R"({"aps": {"alert": "开奖了"}})"), "App").title, "App");
    EXPECT_EQ(NotificationTexts::of(Value::parse(R"({"aps": {"alert": "开奖了"}})"), "App").body, "开奖了");
    const auto both = NotificationTexts::of(Value::parse(R"({"aps": {"alert": {"title": "T", "body": "B"}}})"), "App");
    EXPECT_EQ(both.title, "T");
    EXPECT_EQ(both.body, "B");
    // A title that is not text falls back to the app's name, and a missing body becomes empty.
    const auto odd = NotificationTexts::of(Value::parse(R"({"aps": {"alert": {"title": 3}}})"), "App");
    EXPECT_EQ(odd.title, "App");
    EXPECT_EQ(odd.body, "");
}
