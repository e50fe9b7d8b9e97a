#include <gtest/gtest.h>

#include "platform/script/ScriptRootView.h"
#include "platform/script/uimanager/UIManagerModule.h"
#include "platform/script/views/ReactModalHostView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/unit/script/ReactNativeTestBundle.h"
#include "tests/unit/script/ScriptTestSupport.h"

using namespace kit;
using kit::testing::reactNativeBundle;
using kit::testing::ScriptFixture;
using kit::testing::waitUntil;

// React Native's Modal as Modal.js mounts it (the host, absolute in the page, and its content, a view
// that fills it), through the real bridge and UI manager on the real main loop.

namespace {

// The page (a 50-point bar, then the modal) in the root; a button 100 points down the content.
constexpr const char* modalApp = R"JS(
const UI = NativeModules.UIManager;
const record = (what, value) => NativeModules.ScriptTestModule.record(what, value === undefined ? null : value);
let root = 0;
callable('RCTEventEmitter', {
  receiveEvent: (tag, name, body) => record(name, {tag, body}),
  receiveTouches: (name, touches) => record(name, touches[0]),
});
globalThis.runApplication = (name, {rootTag}) => {
  root = rootTag;
  UI.createView(2, 'RCTView', rootTag, {height: 50});
  UI.createView(4, 'RCTModalHostView', rootTag,
                {position: 'absolute', animationType: globalThis.animationType, visible: true, transparent: false});
  UI.createView(6, 'RCTView', rootTag, {flex: 1, left: 0, top: 0});
  UI.createView(8, 'RCTView', rootTag, {marginTop: 100, height: 40, testID: 'button'});
  UI.setChildren(6, [8]);
  UI.setChildren(4, [6]);
  UI.setChildren(rootTag, [2, 4]);
};
callable('Test', {
  hide: () => UI.updateView(4, 'RCTModalHostView', {visible: false}),
  unmount: () => UI.manageChildren(root, [], [], [], [], [1]),
});
)JS";

class ModalHostFixture : public ScriptFixture {
protected:
    void startModal(const char* animationType)
    {
        start(reactNativeBundle(std::string("globalThis.animationType = '") + animationType + "';\n" + modalApp));
        page->view()->setFrame(window->bounds());
        window->setRootViewController(page);
        window->makeKeyAndVisible();
        root = ScriptRootView::create(bridge, "TALVENOR", Value::object());
        root->setFrame(window->bounds());
        page->view()->addSubview(root);
        ui = std::dynamic_pointer_cast<UIManagerModule>(bridge->moduleForName("UIManager"));
        ASSERT_TRUE(ui);
        ASSERT_TRUE(waitUntil([&] { return (host = std::dynamic_pointer_cast<ReactModalHostView>(ui->viewForTag(4))) != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return host->isPresented() && ui->viewForTag(6); }));
    }
    Rect inWindow(int tag) const
    {
        const auto view = ui->viewForTag(tag);
        return view ? view->convertRectTo(view->bounds(), nullptr) : Rect();
    }
    Value recorded(const std::string& what, size_t index = 0) const { return recorder->entries(what).at(index).value; }

    std::shared_ptr<Window> window = Window::create({0, 0, 320, 480});
    std::shared_ptr<ViewController> page = ViewController::create();
    std::shared_ptr<ScriptRootView> root;
    std::shared_ptr<UIManagerModule> ui;
    std::shared_ptr<ReactModalHostView> host;
};

}  // namespace

TEST_F(ModalHostFixture, TheContentSlidesInOverTheWindowAtItsSizeAndTakesTouchesKeysAndTurns)
{
    startModal("slide");
    auto container = host->contentContainer();
    EXPECT_EQ(Window::topPresentedController()->view(), container) << "presented over the page";
    EXPECT_GT(container->presentation().frame().minY(), 0) << "coming up from below";
    EXPECT_EQ(host->frame().size, Size()) << "the host takes no room in the page";
    ASSERT_TRUE(waitUntil([&] { return inWindow(6) == window->bounds(); })) << "the window's size, not the screen's";
    EXPECT_EQ(inWindow(8), (Rect{0, 100, 320, 40}));
    ASSERT_TRUE(waitForRecord("topShow"));
    EXPECT_EQ(recorded("topShow"), Value::parse(R"({"tag": 4, "body": {}})"));
    EXPECT_EQ(container->presentation().frame().minY(), 0);
    ASSERT_TRUE(waitForRecord("topOrientationChange"));
    EXPECT_EQ(recorded("topOrientationChange")["body"], Value::parse(R"({"orientation": "portrait"})"));

    // A touch on the button reaches the script with the button as target, in the window's points.
    window->sendTouch(TouchPhase::began, {160, 125});
    window->sendTouch(TouchPhase::ended, {160, 125});
    ASSERT_TRUE(waitForRecord("topTouchEnd"));
    const Value touch = recorded("topTouchStart");
    EXPECT_EQ(touch["target"], 8);
    EXPECT_EQ(touch["pageX"], 160);
    EXPECT_EQ(touch["pageY"], 125);
    EXPECT_EQ(touch["locationY"], 25);

    EXPECT_TRUE(window->sendKey({Key::escape}));
    EXPECT_FALSE(window->sendKey({Key::enter}));
    ASSERT_TRUE(waitForRecord("topRequestClose"));
    EXPECT_EQ(recorded("topRequestClose")["tag"], 4);

    // The window turns: the content is laid out again at its new size.
    window->setFrame({0, 0, 480, 320});
    window->layoutIfNeeded();
    EXPECT_TRUE(waitUntil([&] { return inWindow(6) == (Rect{0, 0, 480, 320}); }));
    ASSERT_TRUE(waitForRecord("topOrientationChange", 2));
    EXPECT_EQ(recorded("topOrientationChange", 1)["body"], Value::parse(R"({"orientation": "landscape"})"));

    // visible turning false slides it away, then tells the script, which unmounts it.
    bridge->callFunction("Test", "hide", Value::array());
    ASSERT_TRUE(waitUntil([&] { return !host->isPresented(); }));
    EXPECT_EQ(Window::topPresentedController(), page);
    EXPECT_EQ(container->window(), window) << "still leaving";
    ASSERT_TRUE(waitForRecord("topDismiss"));
    EXPECT_EQ(recorded("topDismiss")["tag"], 4);
    EXPECT_EQ(container->window(), nullptr);
    EXPECT_FALSE(window->sendKey({Key::escape})) << "the keys are no longer the modal's";
}

TEST_F(ModalHostFixture, AFadingModalUnmountedGoesAtOnce)
{
    startModal("fade");
    auto container = host->contentContainer();
    EXPECT_EQ(container->presentation().frame(), window->bounds()) << "it fades in where it stays";
    EXPECT_LT(container->presentation().alpha, 0.5);
    ASSERT_TRUE(waitForRecord("topShow"));
    EXPECT_EQ(container->presentation().alpha, 1);

    bridge->callFunction("Test", "unmount", Value::array());
    ASSERT_TRUE(waitUntil([&] { return !ui->viewForTag(4); }));
    EXPECT_EQ(container->window(), nullptr);
    EXPECT_EQ(Window::topPresentedController(), page);
    EXPECT_EQ(recorder->count("topDismiss"), 0u) << "the script let go of it; it hears nothing";
}
