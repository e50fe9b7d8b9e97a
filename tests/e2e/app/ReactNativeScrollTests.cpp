#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "tests/e2e/support/ReactNativeProgramTest.h"
#include "tests/e2e/support/X11Input.h"

// A station's React Native list in the real program: a FlatList of a thousand rows, dragged through
// ctl, renders the rows it scrolls to; a drag that starts on a row does not press it, a tap does; the
// script's scrollToOffset moves the list.
namespace {


constexpr const char* appSource = R"JS(
import React, {useRef, useState} from 'react';
import {AppRegistry, FlatList, NativeModules, Pressable, StyleSheet, Text, View} from 'react-native';

const rows = Array.from({length: 1000}, (_, index) => index);

function Lobby() {
  const [pressed, setPressed] = useState('none');
  const list = useRef(null);
  return (
    <View style={styles.screen}>
      <Text testID="status" style={styles.status}>pressed {pressed}</Text>
      <Pressable testID="top" style={styles.top} onPress={() => list.current.scrollToOffset({offset: 0, animated: true})}>
        <Text>Back to the top</Text>
      </Pressable>
      <FlatList
        ref={list}
        testID="list"
        style={styles.list}
        data={rows}
        windowSize={3}
        keyExtractor={(row) => String(row)}
        getItemLayout={(_, index) => ({length: 50, offset: 50 * index, index})}
        onMomentumScrollEnd={(e) => console.log('came to rest at ' + Math.round(e.nativeEvent.contentOffset.y))}
        renderItem={({item}) => (
          <Pressable testID={'row-' + item} style={styles.row} onPress={() => { setPressed(String(item)); console.log('pressed ' + item); }}>
            <Text>Row {item}</Text>
          </Pressable>
        )}
      />
    </View>
  );
}

const styles = StyleSheet.create({
  screen: {flex: 1, paddingTop: 50, backgroundColor: '#ffffff'},
  status: {height: 30, fontSize: 18},
  top: {height: 40, backgroundColor: '#e3e9f7', justifyContent: 'center'},
  list: {flex: 1},
  row: {height: 50, justifyContent: 'center', paddingLeft: 16, borderBottomWidth: 1, borderColor: '#dddddd'},
});

AppRegistry.registerComponent('TALVENOR', () => Lobby);
NativeModules.SplashScreen.hide();
)JS";

// Every node of the tree, depth first.
void eachNode(const kit::Value& node, const std::function<void(const kit::Value&)>& visit)
{
    if (!node.is_object())
        return;
    visit(node);
    for (const auto& subview : node.value("subviews", kit::Value::array()))
        eachNode(subview, visit);
}

// The highest row the list has rendered.
int lastRow(const kit::Value& tree)
{
    int last = -1;
    eachNode(tree, [&](const kit::Value& node) {
        const std::string id = node.value("testID", "");
        if (id.rfind("row-", 0) == 0)
            last = std::max(last, std::stoi(id.substr(4)));
    });
    return last;
}

std::string coordinates(double x, double y)
{
    return std::to_string(x) + " " + std::to_string(y);
}

class ReactNativeScrollTest : public kit::testing::ReactNativeProgramTest {
protected:
    static void SetUpTestSuite() { bundleApp({{"index.js", appSource}}); }
    static void TearDownTestSuite() { forgetApp(); }

    double listOffset()
    {
        const auto list = find(tree(), "testID", "list");
        return list ? (*list)["contentOffset"]["y"].get<double>() : -1;
    }

};

TEST_F(ReactNativeScrollTest, ADraggedListRendersLaterRowsPressesOnlyOnATapAndScrollsBackFromTheScript)
{
    startApp();

    std::optional<kit::Value> list;
    ASSERT_TRUE(eventually([&] { return (list = find(tree(), "testID", "list")).has_value() && find(*list, "testID", "row-0"); }))
        << ctl("tree").output;
    EXPECT_EQ(list->value("viewName", ""), "RCTScrollView");
    const auto& frame = (*list)["frame"];
    const double x = frame["x"].get<double>() + frame["width"].get<double>() / 2;
    const double top = frame["y"].get<double>();
    const double bottom = top + frame["height"].get<double>();
    const int firstRendered = lastRow(tree());
    EXPECT_LT(firstRendered, 100) << "a window of rows, not the whole list";

    // Two drags up the list, each starting on a row; each glides on and comes to rest.
    for (int drag = 1; drag <= 2; ++drag) {
        const auto dragged = ctl("drag " + coordinates(x, bottom - 60) + " " + coordinates(x, top + 60));
        ASSERT_EQ(dragged.status, 0) << dragged.output;
        ASSERT_TRUE(eventually([&] { return consoleLinesWith("came to rest at") == static_cast<size_t>(drag); }))
            << "drag " << drag;
    }
    EXPECT_GT(listOffset(), 1000);
    EXPECT_TRUE(eventually([&] { return lastRow(tree()) > firstRendered + 20; }))
        << "the rows scrolled to are rendered: " << lastRow(tree());
    EXPECT_EQ(consoleLinesWith("pressed "), 0u) << "a drag does not press the row it starts on";
    EXPECT_TRUE(find(tree(), "text", "pressed none"));

    // A tap on a row on screen presses that row.
    std::optional<std::pair<std::string, kit::Value>> shown;
    eachNode(tree(), [&](const kit::Value& node) {
        const std::string id = node.value("testID", "");
        if (!shown && id.rfind("row-", 0) == 0 && node["frame"]["y"].get<double>() > top + 50
            && node["frame"]["y"].get<double>() + 50 < bottom)
            shown = {id.substr(4), node["frame"]};
    });
    ASSERT_TRUE(shown);
    const auto tapped = ctl("tap " + coordinates(x, shown->second["y"].get<double>() + 25));
    ASSERT_EQ(tapped.status, 0) << tapped.output;
    EXPECT_TRUE(eventually([&] { return find(tree(), "text", "pressed " + shown->first).has_value(); }))
        << "row " << shown->first << " was tapped: " << find(tree(), "testID", "status")->dump();

    // The script scrolls the list back to the top.
    const auto back = find(tree(), "testID", "top");
    ASSERT_TRUE(back);
    ctl("tap " + coordinates(x, (*back)["frame"]["y"].get<double>() + 20));
    EXPECT_TRUE(eventually([&] { return listOffset() == 0; })) << listOffset();
    EXPECT_TRUE(eventually([&] {
        const auto row = find(tree(), "testID", "row-0");
        return row && std::abs((*row)["frame"]["y"].get<double>() - top) < 1;
    }));
}

TEST_F(ReactNativeScrollTest, TheMouseWheelOfTheDisplayServerScrollsTheListUnderThePointer)
{
    auto user = kit::testing::X11Input::open();
    ASSERT_TRUE(user) << "no XTEST on the display";
    startApp();
    std::optional<kit::Value> list;
    ASSERT_TRUE(eventually([&] { return (list = find(tree(), "testID", "list")).has_value() && find(*list, "testID", "row-0"); }));
    ASSERT_TRUE(eventually([&] { return user->windowOrigin("Talvenor").has_value(); }));
    const auto origin = user->windowOrigin("Talvenor");
    const auto& frame = (*list)["frame"];
    // The window shows the phone at its own size or smaller: the list's middle is on screen either way.
    user->moveTo(origin->x + static_cast<int>(frame["x"].get<double>() + 20), origin->y + static_cast<int>(frame["y"].get<double>() + 40));
    for (int notch = 0; notch < 4; ++notch)
        user->scroll(true);
    EXPECT_TRUE(eventually([&] { return listOffset() >= 100; })) << listOffset();
}

}  // namespace
