#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "tests/e2e/support/ReactNativeProgramTest.h"

// A station's settings screen in the real program: React Native's Switch, ActivityIndicator and a
// ScrollView with a RefreshControl, tapped and pulled through ctl. The script hears onValueChange and
// onRefresh, keeps or refuses each flip, and ends the refresh itself.
namespace {

constexpr const char* appSource = R"JS(
import React, {useState} from 'react';
import {ActivityIndicator, AppRegistry, NativeModules, RefreshControl, ScrollView, StyleSheet, Switch, Text, View}
  from 'react-native';

const rows = Array.from({length: 30}, (_, index) => index);

function Settings() {
  const [sound, setSound] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [pulls, setPulls] = useState(0);
  const refresh = () => {
    console.log('refresh ' + (pulls + 1));
    setPulls(pulls + 1);
    setRefreshing(true);
    setTimeout(() => { setRefreshing(false); console.log('refreshed'); }, 1500);
  };
  return (
    <View style={styles.screen}>
      <View style={styles.row}>
        <Switch testID="sound" value={sound}
          onValueChange={(value) => { console.log('sound ' + value); setSound(value); }} />
        <Text testID="sound-state" style={styles.label}>{sound ? 'sound on' : 'sound off'}</Text>
        <ActivityIndicator testID="loading" animating={refreshing} size="large" color="#1e88e5" />
      </View>
      <Switch testID="locked" value={false} trackColor={{true: '#ff0000'}}
        onValueChange={(value) => console.log('locked asked ' + value)} />
      <ScrollView testID="list" style={styles.list}
        refreshControl={
          <RefreshControl testID="refresh" refreshing={refreshing} onRefresh={refresh} title="Refreshing" />
        }>
        {rows.map((row) => <Text key={row} style={styles.item}>Setting {row} ({pulls} pulls)</Text>)}
      </ScrollView>
    </View>
  );
}

const styles = StyleSheet.create({
  screen: {flex: 1, paddingTop: 60, backgroundColor: '#ffffff'},
  row: {flexDirection: 'row', alignItems: 'center', padding: 8},
  label: {marginHorizontal: 12, fontSize: 16},
  list: {flex: 1},
  item: {height: 44, fontSize: 16, paddingLeft: 16},
});

AppRegistry.registerComponent('TALVENOR', () => Settings);
NativeModules.SplashScreen.hide();
)JS";

class ReactNativeControlsTest : public kit::testing::ReactNativeProgramTest {
protected:
    static void SetUpTestSuite() { bundleApp({{"index.js", appSource}}); }
    static void TearDownTestSuite() { forgetApp(); }

    // The named node's key, once the tree holds the node.
    kit::Value valueOf(const std::string& testID, const std::string& key)
    {
        const auto node = find(tree(), "testID", testID);
        return node && node->contains(key) ? (*node)[key] : kit::Value();
    }
};

TEST_F(ReactNativeControlsTest, SwitchesFlipAsTheScriptSaysAndAPullRefreshesTheList)
{
    startApp();

    std::optional<kit::Value> sound;
    ASSERT_TRUE(eventually([&] { return (sound = find(tree(), "testID", "sound")).has_value(); }))
        << ctl("tree").output;
    EXPECT_EQ(sound->value("viewName", ""), "RCTSwitch");
    EXPECT_EQ((*sound)["frame"]["width"], 51) << "a switch is the phone's size";
    EXPECT_EQ((*sound)["frame"]["height"], 31);
    EXPECT_EQ((*sound)["value"], false);
    const auto loading = find(tree(), "testID", "loading");
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->value("viewName", ""), "RCTActivityIndicatorView");
    EXPECT_EQ((*loading)["frame"]["width"], 36);
    EXPECT_EQ((*loading)["animating"], false);
    EXPECT_EQ((*loading)["hidden"], true) << "stopped, it hides";

    // A tap the script keeps.
    ASSERT_EQ(tap(*sound).status, 0);
    EXPECT_TRUE(eventually([&] { return consoleLinesWith("sound true") == 1; }));
    EXPECT_TRUE(eventually([&] { return find(tree(), "text", "sound on").has_value(); })) << ctl("tree").output;
    EXPECT_EQ(valueOf("sound", "value"), true);

    // A tap the script refuses: the switch goes back.
    const auto locked = find(tree(), "testID", "locked");
    ASSERT_TRUE(locked);
    ASSERT_EQ(tap(*locked).status, 0);
    EXPECT_TRUE(eventually([&] { return consoleLinesWith("locked asked true") == 1; }));
    EXPECT_TRUE(eventually([&] { return valueOf("locked", "value") == false; })) << ctl("tree").output;

    // Pulled down from the top, the list refreshes: the script hears it, spins while it works, ends it.
    const auto list = find(tree(), "testID", "list");
    ASSERT_TRUE(list);
    const auto& frame = (*list)["frame"];
    const double x = frame["x"].get<double>() + frame["width"].get<double>() / 2;
    const double top = frame["y"].get<double>();
    const auto pulled = ctl("drag " + std::to_string(x) + " " + std::to_string(top + 20) + " " + std::to_string(x) + " "
                            + std::to_string(top + 340));
    ASSERT_EQ(pulled.status, 0) << pulled.output;
    EXPECT_TRUE(eventually([&] { return consoleLinesWith("refresh 1") == 1; }));
    EXPECT_TRUE(eventually([&] { return valueOf("loading", "animating") == true; })) << ctl("tree").output;
    EXPECT_EQ(valueOf("refresh", "refreshing"), true);
    EXPECT_TRUE(eventually([&] { return consoleLinesWith("refreshed") == 1; }));
    EXPECT_TRUE(eventually([&] {
        return valueOf("refresh", "refreshing") == false
            && valueOf("list", "contentOffset") == kit::Value{{"x", 0}, {"y", 0}};
    })) << ctl("tree").output;
    EXPECT_TRUE(find(tree(), "text", "Setting 0 (1 pulls)"));
    EXPECT_EQ(consoleLinesWith("refresh 1"), 1u) << "one pull, one refresh";
}

}  // namespace
