#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "tests/e2e/support/ReactNativeProgramTest.h"
#include "tests/e2e/support/X11Input.h"

// A station's login form in the real program: the keyboard of the display server types into React
// Native's TextInput, Latin letters and, through GTK's own input method (Ctrl+Shift+U and a code), a
// Chinese character; the password field keeps its secret out of ctl's tree; Enter submits.
namespace {

constexpr const char* appSource = R"JS(
import React, {useState} from 'react';
import {AppRegistry, NativeModules, StyleSheet, Text, TextInput, View} from 'react-native';

function Login() {
  const [account, setAccount] = useState('');
  const [password, setPassword] = useState('');
  const [sent, setSent] = useState('');
  return (
    <View style={styles.screen}>
      <TextInput testID="account" style={styles.field} placeholder="账号" value={account}
        onChangeText={setAccount} onFocus={() => console.log('account focused')} />
      <TextInput testID="password" style={styles.field} placeholder="密码" secureTextEntry value={password}
        onChangeText={setPassword} maxLength={8}
        onSubmitEditing={() => { setSent(account + ':' + password.length); console.log('submitted'); }} />
      <Text testID="echo">{account}|{password.length}|{sent}</Text>
      <TextInput testID="notes" style={styles.notes} multiline placeholder="备注" />
    </View>
  );
}

const styles = StyleSheet.create({
  screen: {flex: 1, paddingTop: 80, paddingHorizontal: 20, backgroundColor: '#ffffff'},
  notes: {borderWidth: 1, borderColor: '#cccccc', fontSize: 16},
  field: {height: 44, borderWidth: 1, borderColor: '#cccccc', paddingHorizontal: 10, marginBottom: 12, fontSize: 16},
});

AppRegistry.registerComponent('TALVENOR', () => Login);
NativeModules.SplashScreen.hide();
)JS";

class ReactNativeTextInputTest : public kit::testing::ReactNativeProgramTest {
protected:
    static void SetUpTestSuite() { bundleApp({{"index.js", appSource}}); }
    static void TearDownTestSuite() { forgetApp(); }

    std::string echo() const
    {
        const auto node = find(tree(), "testID", "echo");
        return node ? node->value("text", "") : "";
    }

    std::unique_ptr<kit::testing::X11Input> user = kit::testing::X11Input::open();
};

}  // namespace

TEST_F(ReactNativeTextInputTest, TypingThroughTheDisplayServerAndItsInputMethodFillsTheFormAndEnterSubmitsIt)
{
    ASSERT_TRUE(user) << "no XTEST on the display";
    startApp();
    std::optional<kit::Value> account;
    ASSERT_TRUE(eventually([&] { return (account = find(tree(), "testID", "account")).has_value(); })) << ctl("tree").output;
    EXPECT_EQ(account->value("viewName", ""), "RCTSinglelineTextInputView");
    // The window under the pointer has the keyboard.
    ASSERT_TRUE(eventually([&] { return user->windowOrigin("Talvenor").has_value(); }));
    const auto origin = user->windowOrigin("Talvenor");
    user->moveTo(origin->x + 5, origin->y + 5);

    ASSERT_EQ(tap(*account).status, 0);
    ASSERT_TRUE(eventually([&] { return consoleLinesWith("account focused") == 1; }));
    user->type("lee88");
    // U+674E, 李, composed with GTK's own input method: Ctrl+Shift+U, the code, then space to commit.
    user->key("u", true, true);
    user->type("674e");
    user->key("space");
    user->type("x");
    user->key("BackSpace");
    user->type("8");
    EXPECT_TRUE(eventually([&] { return echo() == "lee88李8|0|"; })) << echo();

    const auto password = find(tree(), "testID", "password");
    ASSERT_TRUE(password);
    ASSERT_EQ(tap(*password).status, 0);
    user->type("secret123456");  // past its limit of 8
    EXPECT_TRUE(eventually([&] { return echo() == "lee88李8|8|"; })) << echo();
    EXPECT_FALSE(find(tree(), "testID", "password")->contains("text")) << "the secret stays out of the tree";
    user->key("Return");
    EXPECT_TRUE(eventually([&] { return echo() == "lee88李8|8|lee88李8:8"; })) << echo();
    EXPECT_EQ(consoleLinesWith("submitted"), 1u);

    // A text area the script does not keep the value of grows with its lines, and Enter adds one.
    const auto notes = find(tree(), "testID", "notes");
    ASSERT_TRUE(notes);
    const double oneLine = (*notes)["frame"]["height"].get<double>();
    ASSERT_EQ(tap(*notes).status, 0);
    user->type("a");
    user->key("Return");
    user->type("b");
    user->key("Return");
    user->type("c");
    EXPECT_TRUE(eventually([&] {
        const auto grown = find(tree(), "testID", "notes");
        return grown && grown->value("text", "") == "a\nb\nc" && (*grown)["frame"]["height"].get<double>() > 2 * oneLine;
    })) << find(tree(), "testID", "notes")->dump();
}
