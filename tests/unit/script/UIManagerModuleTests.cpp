#include <gtest/gtest.h>

#include "platform/script/ScriptRootView.h"
#include "platform/script/uimanager/UIManagerModule.h"
#include "platform/script/views/ReactScrollView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/unit/script/ReactNativeTestBundle.h"
#include "tests/unit/script/ScriptTestSupport.h"

using namespace kit;
using kit::testing::reactNativeBundle;
using kit::testing::ScriptFixture;
using kit::testing::waitUntil;

// The UI manager as React Native's renderer drives it, through the real bridge and the real main loop.

namespace {

// A scroll view of three 100-point rows under the root, and a callable that measures the last row.
constexpr const char* scrollingRows = R"JS(
const UI = NativeModules.UIManager;
globalThis.runApplication = (name, {rootTag}) => {
  UI.createView(2, 'RCTScrollView', rootTag, {flex: 1});
  UI.createView(4, 'RCTScrollContentView', rootTag, {});
  UI.createView(6, 'RCTView', rootTag, {height: 100});
  UI.createView(8, 'RCTView', rootTag, {height: 100});
  UI.createView(10, 'RCTView', rootTag, {height: 100, testID: 'last'});
  UI.setChildren(4, [6, 8, 10]);
  UI.setChildren(2, [4]);
  UI.setChildren(rootTag, [2]);
  UI.measure(10, () => NativeModules.ScriptTestModule.record('mounted', null));
};
callable('Test', {
  measure: () => {
    UI.measure(10, (...frame) => NativeModules.ScriptTestModule.record('measure', frame));
    UI.measureInWindow(10, (...frame) => NativeModules.ScriptTestModule.record('measureInWindow', frame));
  },
});
)JS";

}  // namespace

TEST_F(ScriptFixture, AViewIsMeasuredWhereItIsOnScreenScrolledAsItIs)
{
    start(reactNativeBundle(scrollingRows));
    auto window = Window::create({0, 0, 320, 480});
    auto root = ScriptRootView::create(bridge, "TALVENOR", Value::object());
    root->setFrame({0, 40, 320, 150});
    window->addSubview(root);
    ASSERT_TRUE(waitForRecord("mounted"));
    auto ui = std::dynamic_pointer_cast<UIManagerModule>(bridge->moduleForName("UIManager"));
    ASSERT_TRUE(ui);
    std::shared_ptr<ReactScrollView> scroll;
    ASSERT_TRUE(waitUntil([&] { return (scroll = std::dynamic_pointer_cast<ReactScrollView>(ui->viewForTag(2))) != nullptr; }));
    scroll->scrollView()->setContentOffset({0, 120});

    bridge->callFunction("Test", "measure", Value::array());
    ASSERT_TRUE(waitForRecord("measureInWindow"));
    // Its frame in its parent, then its place in the root view, 200 points down less the 120 scrolled.
    EXPECT_EQ(recorder->entries("measure").front().value, Value::parse("[0, 200, 320, 100, 0, 80]"));
    EXPECT_EQ(recorder->entries("measureInWindow").front().value, Value::parse("[0, 120, 320, 100]"))
        << "in the window, the root's own place counts too";
}
