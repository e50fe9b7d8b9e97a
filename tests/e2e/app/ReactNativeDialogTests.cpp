#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "tests/e2e/support/ReactNativeProgramTest.h"

// A station's React Native app asking the member things in the real program: Alert.alert shows kit's
// alert and the tapped button's onPress runs; a Modal's content comes over the screen, takes taps,
// and Escape asks it to close through onRequestClose.
namespace {

constexpr const char* appSource = R"JS(
import React, {useState} from 'react';
import {Alert, AppRegistry, Modal, NativeModules, Pressable, StyleSheet, Text, View} from 'react-native';

function Lobby() {
  const [answer, setAnswer] = useState('none');
  const [open, setOpen] = useState(false);
  const [taps, setTaps] = useState(0);
  const ask = () => Alert.alert('确认', '要继续吗?', [
    {text: '取消', style: 'cancel', onPress: () => { setAnswer('cancel'); console.log('answered cancel'); }},
    {text: '继续', onPress: () => { setAnswer('go'); console.log('answered go'); }},
  ]);
  return (
    <View style={styles.screen}>
      <Pressable testID="ask" style={styles.button} onPress={ask}><Text>Ask</Text></Pressable>
      <Text testID="answer">answer {answer}</Text>
      <Pressable testID="open" style={styles.button} onPress={() => setOpen(true)}><Text>Open</Text></Pressable>
      <Modal visible={open} animationType="slide"
        onShow={() => console.log('modal shown')}
        onRequestClose={() => { console.log('modal asked to close'); setOpen(false); }}
        onDismiss={() => console.log('modal dismissed')}>
        <View testID="sheet" style={styles.sheet}>
          <Pressable testID="inside" style={styles.button}
            onPress={() => { setTaps(taps + 1); console.log('inside tapped ' + (taps + 1)); }}>
            <Text>Tapped {taps}</Text>
          </Pressable>
        </View>
      </Modal>
    </View>
  );
}

const styles = StyleSheet.create({
  screen: {flex: 1, paddingTop: 80, backgroundColor: '#ffffff'},
  button: {margin: 16, padding: 12, backgroundColor: '#1e88e5', alignItems: 'center'},
  sheet: {flex: 1, paddingTop: 200, backgroundColor: '#fafafa'},
});

AppRegistry.registerComponent('TALVENOR', () => Lobby);
NativeModules.SplashScreen.hide();
)JS";

class ReactNativeDialogTest : public kit::testing::ReactNativeProgramTest {
protected:
    static void SetUpTestSuite() { bundleApp({{"index.js", appSource}}); }
    static void TearDownTestSuite() { forgetApp(); }

    // Taps the node the tree shows under `key` with `value`, once it is there.
    void tapWhenShown(const std::string& key, const std::string& value)
    {
        std::optional<kit::Value> node;
        ASSERT_TRUE(eventually([&] { return (node = find(tree(), key, value)).has_value(); }))
            << value << " is shown: " << ctl("tree").output;
        const auto tapped = tap(*node);
        ASSERT_EQ(tapped.status, 0) << tapped.output;
    }
};

TEST_F(ReactNativeDialogTest, AnAlertsTappedButtonRunsItsOnPress)
{
    startApp();
    tapWhenShown("testID", "ask");
    tapWhenShown("text", "继续");
    EXPECT_TRUE(eventually([&] { return consoleLinesWith("answered go") == 1; }));
    EXPECT_TRUE(eventually([&] { return find(tree(), "text", "answer go").has_value(); })) << ctl("tree").output;
    EXPECT_TRUE(eventually([&] { return !find(tree(), "text", "取消"); })) << "the alert is gone";

    // Again, the other button.
    tapWhenShown("testID", "ask");
    tapWhenShown("text", "取消");
    EXPECT_TRUE(eventually([&] { return find(tree(), "text", "answer cancel").has_value(); })) << ctl("tree").output;
    EXPECT_EQ(consoleLinesWith("answered go"), 1u);
}

TEST_F(ReactNativeDialogTest, AModalsButtonTakesTapsAndEscapeClosesIt)
{
    startApp();
    tapWhenShown("testID", "open");
    ASSERT_TRUE(eventually([&] { return consoleLinesWith("modal shown") == 1; }));
    const auto sheet = find(tree(), "testID", "sheet");
    const auto screen = find(tree(), "testID", "ask");
    ASSERT_TRUE(sheet && screen) << ctl("tree").output;
    EXPECT_EQ((*sheet)["frame"]["y"], 0) << "over the whole window";
    EXPECT_GT((*sheet)["frame"]["height"].get<double>(), 400);

    tapWhenShown("testID", "inside");
    EXPECT_TRUE(eventually([&] { return find(tree(), "text", "Tapped 1").has_value(); })) << ctl("tree").output;
    EXPECT_EQ(consoleLinesWith("inside tapped 1"), 1u);

    const auto escape = ctl("key escape");
    ASSERT_EQ(escape.status, 0) << escape.output;
    EXPECT_TRUE(eventually([&] { return consoleLinesWith("modal asked to close") == 1; }));
    EXPECT_TRUE(eventually([&] { return consoleLinesWith("modal dismissed") == 1; }));
    EXPECT_TRUE(eventually([&] { return !find(tree(), "testID", "sheet"); })) << ctl("tree").output;
    EXPECT_TRUE(find(tree(), "testID", "open")) << "the screen under it is back";
}

}  // namespace
