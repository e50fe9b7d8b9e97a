#include <gtest/gtest.h>

#include <functional>

#include "platform/script/ScriptRootView.h"
#include "platform/script/ScriptWebView.h"
#include "platform/script/views/ReactTextView.h"
#include "platform/script/views/ReactWebView.h"
#include "platform/services/SplashScreen.h"
#include "platform/testing/RecordingWebEngine.h"
#include "platform/ui/Window.h"
#include "tests/unit/script/ReactNativeTestBundle.h"
#include "tests/unit/script/ScriptTestSupport.h"

using namespace kit;
using kit::testing::harnessBundle;
using kit::testing::ScriptFixture;
using kit::testing::waitUntil;

// React Native's own JavaScript (the tests' React Native app, with its element API) drawing into a
// window on the real GLib main loop.

namespace {

class ScriptRootViewFixture : public ScriptFixture {
protected:
    void SetUp() override
    {
        // The base creates the recorder and the log capture, so it goes first. The window's width
        // of 375 is the source of the widths expected below, such as 355 inside a padding of 10.
        ScriptFixture::SetUp();
        window = Window::create({0, 0, 375, 812});
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The root view was created on the bridge, so it is let go before the base class drops the
        // bridge. The web engine is global and would otherwise stay installed for the next test.
        root.reset();
        kit::WebEngine::install(nullptr);
        ScriptFixture::TearDown();
    }

    std::shared_ptr<ScriptRootView> attach(const std::string& component, Value props = Value::object())
    {
        root = ScriptRootView::create(bridge, component, std::move(props));
        // The root view gets its size from the window here, before it is added; the layouts
        // checked below are measured against these bounds.
        root->setFrame(window->bounds());
        window->addSubview(root);
        return root;
    }

    // Puts the launch screen up the way the app does; the runtime must take it down. The guard only
    // keeps a broken runtime from hanging the test.
    void showSplash()
    {
        SplashScreen::forgetPendingHideForTesting();  // from a bundle an earlier test stopped
        splashReturned = false;
        gaveUp = false;
        MainQueue::async([this] {
            SplashScreen::show();
            splashReturned = true;
        });
        guard = MainQueue::after(5, [this] {
            gaveUp = true;
            SplashScreen::hide();
        });
    }
    bool splashTakenDown()
    {
        waitUntil([&] { return splashReturned; });
        guard.cancel();
        return splashReturned && !gaveUp && !SplashScreen::isShowing();
    }

    // The texts drawn, top to bottom.
    static void collectTexts(const View& view, std::vector<std::string>& texts)
    {
        for (const auto& child : view.subviews()) {
            if (auto text = std::dynamic_pointer_cast<ReactTextView>(child))
                texts.push_back(text->plainText());
            collectTexts(*child, texts);
        }
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> found;
        collectTexts(*root, found);
        return found;
    }
    template <typename Found>
    static std::shared_ptr<Found> find(const View& view, const std::function<bool(const Found&)>& wanted)
    {
        for (const auto& child : view.subviews()) {
            if (auto found = std::dynamic_pointer_cast<Found>(child); found && wanted(*found))
                return found;
            if (auto found = find<Found>(*child, wanted))
                return found;
        }
        return nullptr;
    }
    static std::shared_ptr<ReactTextView> findText(const View& view, const std::string& prefix)
    {
        return find<ReactTextView>(view, [&](const ReactTextView& text) { return text.plainText().rfind(prefix, 0) == 0; });
    }
    std::shared_ptr<ScriptWebView> page() const
    {
        auto view = find<ReactWebView>(*root, [](const ReactWebView&) { return true; });
        return view ? view->page() : nullptr;
    }
    static Rect onScreen(const View& view) { return view.convertRectTo(view.bounds(), nullptr); }

    std::shared_ptr<Window> window;
    std::shared_ptr<ScriptRootView> root;
    bool splashReturned = false;
    bool gaveUp = false;
    Timer guard;
};

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

TEST_F(ScriptRootViewFixture, TheComponentIsDrawnTopToBottomAndAPressRunsItsHandler)
{
    showSplash();
    start(harnessBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
let presses = 0;
function Title(props) {
  return h(Text, { style: { fontSize: 24, color: '#336699' } }, props.children);
}
function App(props) {
  return h(View, { style: { padding: 10, backgroundColor: '#eee' } },
    h(Title, null, 'Hello ', props.name),
    h(Text, { style: { padding: 8, backgroundColor: 'yellow' } }, 'Presses: ', presses),
    presses > 0 && h(Text, null, 'Pressed at last'),
    h(Button, { title: 'Press me', style: { height: 50 }, onPress: () => {
      presses++;
      Test.record('pressed', presses);
      AppRegistry.rerender();
    } }));
}
AppRegistry.registerComponent('Main', () => App);
NativeModules.SplashScreen.hide();
)JS"));
    attach("Main", {{"name", "Talvenor"}});

    ASSERT_TRUE(waitUntil([&] { return contains(texts(), "Presses: 0"); }));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Hello Talvenor", "Presses: 0", "Press me"}));
    EXPECT_TRUE(splashTakenDown());

    auto title = findText(*root, "Hello");
    auto presses = findText(*root, "Presses");
    auto button = findText(*root, "Press me");
    ASSERT_TRUE(title && presses && button);
    ASSERT_FALSE(title->text().spans.empty());
    EXPECT_EQ(title->text().spans[0].fontSize, 24);
    EXPECT_EQ(title->text().spans[0].color, (Color{0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1}));
    // Stacked top to bottom inside the padded box, each as wide as the box allows.
    const Rect titleFrame = onScreen(*title);
    const Rect pressesFrame = onScreen(*presses);
    const Rect buttonFrame = onScreen(*button->superview());
    EXPECT_EQ(titleFrame.minX(), 10);
    EXPECT_EQ(titleFrame.minY(), 10);
    EXPECT_EQ(titleFrame.width(), 355);
    EXPECT_NEAR(pressesFrame.minY(), titleFrame.maxY(), 0.01);
    EXPECT_NEAR(buttonFrame.minY(), pressesFrame.maxY(), 0.01);
    EXPECT_EQ(buttonFrame.height(), 50);
    EXPECT_EQ(presses->props()["backgroundColor"], 0xFFFFFF00u) << "yellow, as React Native's colours go";

    const Point center = buttonFrame.center();
    window->sendTouch(TouchPhase::began, center);
    window->sendTouch(TouchPhase::ended, center);
    ASSERT_TRUE(waitForRecord("pressed"));
    EXPECT_EQ(recorder->entries("pressed")[0].value, 1);
    ASSERT_TRUE(waitUntil([&] { return contains(texts(), "Presses: 1"); }));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Hello Talvenor", "Presses: 1", "Pressed at last", "Press me"}));
}

TEST_F(ScriptRootViewFixture, ABundleThatCannotRunTakesTheSplashDownAndShowsWhatWentWrongAndWhere)
{
    static const struct {
        const char* name;
        const char* bundle;
        // After the tests' React Native app, or as the whole bundle.
        bool onReactNative;
        std::vector<std::string> shown;
    } cases[] = {
        {"throws", "const a = 1;\n\nthrow new Error('bundle broke');\n", false, {"Error: bundle broke", "index.js:3"}},
        {"syntax error", "const a = 1;\nconst b = ;\n", false, {"SyntaxError", "index.js:2"}},
        {"no React Native", "var a = 1;\n", false, {"not a React Native bundle", "index.js"}},
        {"unregistered", "AppRegistry.registerComponent('Other', () => () => null);\n", true,
         {"\"Main\" has not been registered", "index.js:"}},
        {"component throws", "AppRegistry.registerComponent('Main', () => (props) => {\n  return props.missing.field;\n});\n",
         true, {"undefined is not an object", "index.js:" + std::to_string(kit::testing::harnessLines() + 2)}},
        {"unreadable", nullptr, false, {"Cannot read the script bundle", "missing.js"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showSplash();
        if (c.bundle)
            start(c.onReactNative ? harnessBundle(c.bundle) : c.bundle);
        else
            startAt((directory / "missing.js").string());
        attach("Main");
        ASSERT_TRUE(waitUntil([&] { return root->errorText().has_value(); }));
        for (const auto& part : c.shown)
            EXPECT_NE(root->errorText()->find(part), std::string::npos) << *root->errorText();
        EXPECT_TRUE(splashTakenDown());

        const auto& panel = root->subviews().back();
        EXPECT_EQ(panel->frame(), root->bounds());
        EXPECT_EQ(panel->backgroundColor()->red, 0.8);
        const auto lines = logLines(log::Level::error);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(c.shown[0]) != std::string::npos;
        }));
        root->removeFromSuperview();
        root.reset();
        bridge.reset();
    }
}

TEST_F(ScriptRootViewFixture, AWebViewKeepsItsPageAcrossDrawingsAndExchangesMessagesWithTheBundle)
{
    auto engine = kit::testing::RecordingWebEngine::install();
    start(harnessBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
let shown = true;
let count = 0;
let page = null;
function App() {
  return h(View, { style: { flex: 1 } },
    h(Text, {}, 'Count ' + count),
    shown && h(WebView, { key: 'lobby', source: { uri: 'http://h.test/lobby' }, messagingEnabled: true,
      messaginEnableName: 'Bridge', ref: (handle) => { page = handle; },
      onMessage: (e) => {
        Test.record('message', e.nativeEvent);
        if (e.nativeEvent.data === 'more') { count++; AppRegistry.rerender(); }
        if (e.nativeEvent.data === 'answer') page.postMessage('hello & 你好');
        if (e.nativeEvent.data === 'close') { shown = false; AppRegistry.rerender(); }
      } }));
}
AppRegistry.registerComponent('Main', () => App);
)JS"));
    attach("Main");
    ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
    auto view = page();
    // As react-native-webview lays it out, the page fills what its parent leaves under the text, once
    // the window has laid it out.
    ASSERT_TRUE(waitUntil([&] {
        window->layoutIfNeeded();
        return onScreen(*view).height() > 0;
    }));
    const Rect shown = onScreen(*view);
    const double top = onScreen(*findText(*root, "Count")).maxY();
    EXPECT_EQ(shown.minX(), 0);
    EXPECT_EQ(shown.width(), 375);
    EXPECT_NEAR(shown.minY(), top, 0.01);
    EXPECT_NEAR(shown.maxY(), 812, 0.01);
    ASSERT_EQ(engine->contents.size(), 1u);
    auto& content = *engine->contents[0];

    const auto deliver = [&](const std::string& message) {
        content.decide(WebNavigationAction(URLRequest(*URL::parse("talvenor-webview-message://Bridge?" + message))));
    };
    deliver("more");
    ASSERT_TRUE(waitUntil([&] { return contains(texts(), "Count 1"); }));
    EXPECT_EQ(page(), view) << "a new drawing keeps the page";
    EXPECT_EQ(content.requests.size(), 1u) << "and does not load it again";
    EXPECT_NE(view->superview(), nullptr);
    ASSERT_TRUE(waitForRecord("message"));
    EXPECT_EQ(recorder->entries("message")[0].value["data"], "more");
    EXPECT_EQ(recorder->entries("message")[0].value["url"], "http://h.test/lobby");

    deliver("answer");
    ASSERT_TRUE(waitUntil([&] { return !content.evaluations.empty() && content.evaluations.back().script.find("MessageEvent") != std::string::npos; }));
    EXPECT_EQ(content.evaluations.back().script,
              R"(window.dispatchEvent(new MessageEvent('message', {"data":"hello & 你好"}));)");

    deliver("close");
    ASSERT_TRUE(waitUntil([&] { return page() == nullptr; }));
    EXPECT_EQ(view->superview(), nullptr);
}
