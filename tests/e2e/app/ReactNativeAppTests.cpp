#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "tests/e2e/support/ReactNativeProgramTest.h"

// A station's React Native app, bundled with `talvenor bundle build`, in the real program: React
// Native's own JavaScript draws it through our UI manager, a tap reaches its Pressable, its state
// changes what is drawn, and it reaches the app's native commands.
namespace {

constexpr const char* appSource = R"JS(
import React, {useRef, useState} from 'react';
import {AppRegistry, NativeModules, Pressable, StyleSheet, Text, View} from 'react-native';
import {WebView} from 'react-native-webview';

// A page that says hello through its messaging object, and answers each message with an echo.
const page = (name) => `<!doctype html><body><script>
window.addEventListener('message', (e) => window.${name}.postMessage('echo ' + e.data));
window.${name}.postMessage('hello from ' + location.protocol);
</script></body>`;

function Page({name, legacy}) {
  const [heard, setHeard] = useState('nothing');
  const web = useRef(null);
  return (
    <View style={styles.page}>
      <Text testID={name + '-heard'}>{heard}</Text>
      <Pressable testID={name + '-send'} style={styles.send} onPress={() => web.current.postMessage('from ' + name)}>
        <Text>send</Text>
      </Pressable>
      <WebView ref={web} style={styles.web} useWebKit={!legacy} messaginEnableName={name}
        source={{html: page(name), baseUrl: 'http://127.0.0.1/'}}
        onMessage={(event) => setHeard(event.nativeEvent.data)}
        onLoadEnd={(event) => console.log('loaded ' + name + ' ' + event.nativeEvent.loading)} />
    </View>
  );
}

function Lobby({stationCode}) {
  const [count, setCount] = useState(0);
  return (
    <View style={styles.screen} testID="screen">
      <Text style={styles.title}>站点 {stationCode} <Text style={styles.bold}>大厅</Text></Text>
      <Pressable
        testID="counter"
        accessibilityLabel="Count the taps"
        style={styles.button}
        onPress={() => {
          setCount(count + 1);
          console.log('tapped ' + (count + 1));
          NativeModules.ReactNativeModule.iOSToast('第' + (count + 1) + '次');
        }}>
        <Text style={styles.label}>Pressed {count}</Text>
      </Pressable>
      <Page name="ModernBridge" />
      <Page name="LegacyBridge" legacy />
    </View>
  );
}

const styles = StyleSheet.create({
  screen: {flex: 1, paddingTop: 80, backgroundColor: '#ffffff'},
  title: {fontSize: 22, marginHorizontal: 16},
  bold: {fontWeight: 'bold'},
  button: {margin: 16, padding: 12, borderRadius: 8, backgroundColor: '#1e88e5', alignItems: 'center'},
  label: {color: 'white', fontSize: 18},
  page: {height: 160, margin: 8},
  send: {padding: 8, backgroundColor: '#dddddd'},
  web: {flex: 1},
});

AppRegistry.registerComponent('TALVENOR', () => Lobby);
NativeModules.SplashScreen.hide();
)JS";

class ReactNativeAppTest : public kit::testing::ReactNativeProgramTest {
protected:
    static void SetUpTestSuite() { bundleApp({{"index.js", appSource}}); }
    static void TearDownTestSuite() { forgetApp(); }
};

TEST_F(ReactNativeAppTest, ItsScreenIsDrawnAndATapChangesItsStateAndReachesTheAppsCommands)
{
    startApp();

    std::optional<kit::Value> counter;
    ASSERT_TRUE(eventually([&] { return (counter = find(tree(), "testID", "counter")).has_value(); }))
        << "the Pressable is in the tree: " << ctl("tree").output;
    EXPECT_EQ(counter->value("viewName", ""), "RCTView");
    EXPECT_EQ(counter->value("accessibilityLabel", ""), "Count the taps");
    const auto title = find(tree(), "text", "站点 e2e 大厅");
    ASSERT_TRUE(title) << "nested text is one paragraph";
    EXPECT_GT((*title)["frame"]["width"].get<double>(), 0);
    EXPECT_GT((*title)["frame"]["height"].get<double>(), 0);
    const auto label = find(tree(), "text", "Pressed 0");
    ASSERT_TRUE(label);
    const auto& frame = (*counter)["frame"];
    EXPECT_NEAR(frame["y"].get<double>(), (*title)["frame"]["y"].get<double>() + (*title)["frame"]["height"].get<double>() + 16, 1)
        << "flexbox places the button under the title, past its margin";

    const auto tapped = tap(*counter);
    ASSERT_EQ(tapped.status, 0) << tapped.output;
    EXPECT_TRUE(eventually([&] { return find(tree(), "text", "Pressed 1").has_value(); })) << ctl("tree").output;
    EXPECT_TRUE(eventually([&] { return consoleLinesWith("tapped 1") == 1; }));
    EXPECT_TRUE(eventually([&] {
        for (const auto& line : traced())
            if (line.dump().find("第1次") != std::string::npos && line.dump().find("toast") != std::string::npos)
                return true;
        return false;
    })) << "the command's toast is shown";
}

// The web view components keep the message channel both ways under the messaging name the script
// chose: a modern page through window[name].postMessage, a legacy one through the object bound under
// that name, and the script's postMessage reaches both pages as a "message" event. Each page's load
// reaches the script as it ends.
TEST_F(ReactNativeAppTest, ItsWebViewsTalkBothWaysUnderTheMessagingNameItChose)
{
    startApp();
    for (const std::string name : {"ModernBridge", "LegacyBridge"}) {
        ASSERT_TRUE(eventually([&] {
            const auto heard = find(tree(), "testID", name + "-heard");
            return heard && heard->value("text", "").rfind("hello from", 0) == 0;
        })) << name << " said hello: " << ctl("tree").output;
        const auto send = find(tree(), "testID", name + "-send");
        ASSERT_TRUE(send);
        ASSERT_EQ(tap(*send, 10).status, 0);
        EXPECT_TRUE(eventually([&] {
            const auto heard = find(tree(), "testID", name + "-heard");
            return heard && heard->value("text", "") == "echo from " + name;
        })) << name << " answered the script's message: " << ctl("tree").output;
        EXPECT_TRUE(eventually([&] { return consoleLinesWith("loaded " + name + " false") >= 1; })) << name;
    }
}

}  // namespace
