#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/script/modules/CoreModuleFixture.h"

using namespace kit;
using kit::testing::CoreModuleFixture;

// The native side of @react-native-async-storage/async-storage, the clipboard and vibration, as a
// bundle calls them through the bridge.

namespace {

using AsyncStorageModuleFixture = CoreModuleFixture;

}  // namespace

TEST_F(AsyncStorageModuleFixture, EveryMethodAnswersItsCallbackAsThePackagesJavaScriptReadsIt)
{
    run(R"JS(
const Storage = NativeModules.RNCAsyncStorage;
const answer = (name) => (...args) => record(name, args);
Storage.clear(answer('clear'));
Storage.multiSet([['token', 'a1'], ['名字', '小明'], ['list', '[1]'], [3, 'x'], ['count', 4], ['', 'y'], 'odd'],
  answer('set'));
Storage.multiGet(['token', '名字', 'missing', 5], answer('get'));
Storage.multiMerge([['profile', '{"a":{"b":1}}']], answer('merge first'));
Storage.multiMerge([['profile', '{"a":{"c":2}}'], ['list', '{"x":1}']], answer('merge again'));
Storage.multiGet(['profile'], answer('get merged'));
Storage.multiRemove(['token', null], answer('remove'));
Storage.getAllKeys(answer('keys'));
Storage.multiSet('not pairs', answer('not an array'));
Storage.multiGet(null, answer('no keys'));
Storage.clear(answer('clear again'));
Storage.getAllKeys(answer('keys after clear'));
)JS");
    static const struct {
        const char* name;
        const char* arguments;
    } cases[] = {
        {"clear", "[null]"},
        {"set", R"([[{"message": "Invalid key - must be a text. Key: 3", "key": 3},
                    {"message": "Invalid value for the key \"count\" - must be a text, got 4", "key": "count"},
                    {"message": "Invalid key - must be at least one character. Key: \"\"", "key": ""},
                    {"message": "Expected a [key, value] pair, got \"odd\""}]])"},
        {"get", R"([[{"message": "Invalid key - must be a text. Key: 5", "key": 5}],
                    [["token", "a1"], ["名字", "小明"], ["missing", null], [5, null]]])"},
        {"merge first", "[null]"},
        {"merge again",
         R"([[{"message": "Cannot merge into the value of \"list\": it is not a JSON object", "key": "list"}]])"},
        {"get merged", R"([null, [["profile", "{\"a\":{\"b\":1,\"c\":2}}"]]])"},
        {"remove", R"([[{"message": "Invalid key - must be a text. Key: null", "key": null}]])"},
        {"keys", R"([null, ["list", "profile", "名字"]])"},
        {"not an array", R"([[{"message": "Expected an array of [key, value] pairs"}]])"},
        {"no keys", R"([[{"message": "Expected an array of keys"}], null])"},
        {"clear again", "[null]"},
        {"keys after clear", "[null, []]"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(waitForRecord(c.name)) << c.name;
        EXPECT_EQ(recorded(c.name), Value::parse(c.arguments)) << c.name << ": " << recorded(c.name).dump();
    }
    EXPECT_TRUE(logged(log::Level::error, "RNCAsyncStorage.multiSet: 4 of 7 entries refused; the first: Invalid key"));
    EXPECT_TRUE(logged(log::Level::error, "RNCAsyncStorage.multiSet: expected an array of [key, value] pairs, got \"not pairs\""));
}

TEST_F(AsyncStorageModuleFixture, TheClipboardKeepsTextAndVibrationSaysOnceThatThereIsNoMotor)
{
    run(R"JS(
const Clipboard = NativeModules.Clipboard;
Clipboard.setString('复制的 text');
check('copied', Clipboard.getString());
Clipboard.setString(42);
check('after a number', Clipboard.getString());
Clipboard.setString(null);
check('after null', Clipboard.getString());
const Vibration = NativeModules.Vibration;
Vibration.vibrate(400);
Vibration.vibrateByPattern([0, 100, 200], -1);
Vibration.vibrate(400);
Vibration.cancel();
check('vibrated', Clipboard.getString());
)JS");
    static const struct {
        const char* name;
        const char* settled;
    } cases[] = {
        {"copied", R"({"value": "复制的 text"})"},
        {"after a number", R"({"value": "复制的 text"})"},
        {"after null", R"({"value": ""})"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(waitForRecord(c.name)) << c.name;
        EXPECT_EQ(recorded(c.name), Value::parse(c.settled)) << c.name;
    }
    EXPECT_TRUE(logged(log::Level::error, "Clipboard.setString: expected a text, got 42"));
    ASSERT_TRUE(waitForRecord("vibrated"));
    const auto lines = logLines(log::Level::info);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("no vibration motor") != std::string::npos; }),
              1);
}
