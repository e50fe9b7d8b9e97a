/*
 * Runs script bundles through a real bridge and checks what they draw into a window: labels,
 * frames, touches, error panels and embedded web pages. A test starts a bundle, attaches a root
 * view for a registered component, then waits until the drawn tree or the error text reaches the
 * expected state before comparing details. Window and root view live in the fixture, so the text
 * helpers work only after attach(). Drawing follows the start asynchronously, which is why the
 * waits come before the exact comparisons.
 */
#include <gtest/gtest.h>

#include "platform/script/ScriptRootView.h"
#include "platform/script/ScriptWebView.h"
#include "platform/services/SplashScreen.h"
#include "platform/testing/RecordingWebEngine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/unit/script/ScriptTestSupport.h"

using namespace kit;
using kit::testing::ScriptFixture;
using kit::testing::waitUntil;

// Real bundles drawing into a window on the real GLib main loop.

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
        // The flags are reset because a test may put the splash up several times, once per table
        // case.
        splashReturned = false;
        gaveUp = false;
        // show() is queued, not called, so the test can go on and start its bundle. The flag turns
        // true only after show() has returned.
        MainQueue::async([this] {
            SplashScreen::show();
            splashReturned = true;
        });
        guard = MainQueue::after(5, [this] {
            // Hiding from the guard also lets show() finish, so gaveUp is what tells this rescue
            // from a proper hide by the runtime.
            gaveUp = true;
            SplashScreen::hide();
        });
    }
    bool splashTakenDown()
    {
        // Waits for show() to return before judging. The guard is then cancelled so that it cannot
        // fire during a later case, where it would hide that case's splash and mark it as given
        // up.
        waitUntil([&] { return splashReturned; });
        guard.cancel();
        return splashReturned && !gaveUp && !SplashScreen::isShowing();
    }

    // The texts of the labels drawn, buttons' own titles left out.
    static void collectTexts(const View& view, std::vector<std::string>& texts)
    {
        // Walks depth first in subview order, so the texts come out in the order they are stacked.
        // A label without text adds nothing, but its children are still visited.
        for (const auto& child : view.subviews()) {
            if (auto label = std::dynamic_pointer_cast<Label>(child); label && label->text())
                texts.push_back(*label->text());
            // A button's whole subtree is skipped; otherwise "Press me" would turn up in the
            // expected lists.
            if (!std::dynamic_pointer_cast<Button>(child))
                collectTexts(*child, texts);
        }
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> found;
        collectTexts(*root, found);
        return found;
    }
    static std::shared_ptr<Label> findLabel(const View& view, const std::string& prefix)
    {
        for (const auto& child : view.subviews()) {
            // rfind with position 0 can match only at the start, so "Presses" finds "Presses: 0"
            // whatever the count is. Unlike collectTexts this search also goes into buttons, and
            // the first match in depth-first order wins.
            if (auto label = std::dynamic_pointer_cast<Label>(child); label && label->text() && label->text()->rfind(prefix, 0) == 0)
                return label;
            if (auto found = findLabel(*child, prefix))
                return found;
        }
        return nullptr;
    }
    static std::shared_ptr<Button> findButton(const View& view)
    {
        // Returns the first button met in depth-first order, or null when there is none.
        for (const auto& child : view.subviews()) {
            if (auto button = std::dynamic_pointer_cast<Button>(child))
                return button;
            if (auto found = findButton(*child))
                return found;
        }
        return nullptr;
    }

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

// The third child of App is false while presses is 0 and so draws nothing; after a press it is a
// string and adds a line. The count lives in a variable of the bundle, so the handler has to ask
// for a new drawing itself.
TEST_F(ScriptRootViewFixture, TheComponentIsDrawnAsAVerticalListAndAPressRunsItsHandler)
{
    // The splash goes up before the bundle starts, because the bundle's last statement is what
    // hides it.
    showSplash();
    start(R"JS(
const Test = NativeModules.ScriptTestModule;
let presses = 0;
function Title(props) {
  return h(Text, { style: { fontSize: 24, color: '#336699' } }, props.children);
}
function App(props) {
  return h(View, { style: { padding: 10, backgroundColor: '#eee' } },
    h(Title, null, 'Hello ', props.name),
    h(Text, { style: { padding: 8, backgroundColor: 'yellow' } }, 'Presses: ', presses),
    presses > 0 && 'Pressed at last',
    h(Button, { title: 'Press me', style: { height: 50 }, onPress: () => {
      presses++;
      Test.record('pressed', presses);
      AppRegistry.rerender();
    } }));
}
AppRegistry.registerComponent('Main', () => App);
NativeModules.SplashScreen.hide();
)JS");
    // The value reaches App as props.name; the children 'Hello ' and the name end up joined in one
    // label.
    attach("Main", {{"name", "Talvenor"}});

    ASSERT_TRUE(waitUntil([&] { return contains(texts(), "Presses: 0"); }));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Hello Talvenor", "Presses: 0"}));
    EXPECT_TRUE(splashTakenDown());

    auto title = findLabel(*root, "Hello");
    auto presses = findLabel(*root, "Presses");
    auto button = findButton(*root);
    ASSERT_TRUE(title && presses && button);
    EXPECT_EQ(button->currentTitle(), "Press me");
    EXPECT_EQ(title->font()->pointSize(), 24);
    // '#336699' is read as one byte per channel: 0x33 is 51, and 51 / 255 gives a red of 0.2.
    EXPECT_EQ(title->textColor(), (Color{0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1}));
    // Stacked top to bottom inside the padded box, each as wide as the box allows.
    const Rect titleFrame = title->convertRectTo(title->bounds(), nullptr);
    // The padded Text has its padding and background on the view around the label, so that view is
    // measured instead of the label. The title has no padding and is measured directly.
    const Rect pressesFrame = presses->superview()->convertRectTo(presses->superview()->bounds(), nullptr);
    const Rect buttonFrame = button->convertRectTo(button->bounds(), nullptr);
    EXPECT_EQ(titleFrame.minX(), 10);
    EXPECT_EQ(titleFrame.minY(), 10);
    // 375 of window width less a padding of 10 on both sides leaves 355.
    EXPECT_EQ(titleFrame.width(), 355);
    EXPECT_EQ(pressesFrame.minY(), titleFrame.maxY());
    EXPECT_EQ(buttonFrame.minY(), pressesFrame.maxY());
    EXPECT_EQ(buttonFrame.height(), 50);
    EXPECT_EQ(presses->superview()->backgroundColor(), (Color{1, 1, 0, 1}));

    // The touch begins and ends at the same point inside the button, which makes it a press.
    const Point center = buttonFrame.center();
    window->sendTouch(TouchPhase::began, center);
    window->sendTouch(TouchPhase::ended, center);
    ASSERT_TRUE(waitForRecord("pressed"));
    EXPECT_EQ(recorder->entries("pressed")[0].value, 1);
    // The handler records before it asks for the new drawing, so the record can arrive while the
    // old text is still up. Hence a second wait.
    ASSERT_TRUE(waitUntil([&] { return contains(texts(), "Presses: 1"); }));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Hello Talvenor", "Presses: 1", "Pressed at last"}));
}

TEST_F(ScriptRootViewFixture, ABundleThatCannotRunTakesTheSplashDownAndShowsWhatWentWrongAndWhere)
{
    static const struct {
        const char* name;
        const char* bundle;
        std::vector<std::string> shown;
    } cases[] = {
        {"throws", "const a = 1;\n\nthrow new Error('bundle broke');\n", {"Error: bundle broke", "index.js:3"}},
        {"syntax error", "const a = 1;\nconst b = ;\n", {"SyntaxError", "index.js:2"}},
        {"unregistered", "AppRegistry.registerComponent('Other', () => () => null);\n", {"\"Main\" has not been registered"}},
        {"component throws", "AppRegistry.registerComponent('Main', () => (props) => {\n  return props.missing.field;\n});\n",
         {"TypeError", "index.js:2"}},
        {"unreadable", nullptr, {"Cannot read the script bundle", "missing.js"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showSplash();
        if (c.bundle)
            start(c.bundle);
        else
            startAt((directory / "missing.js").string());
        attach("Main");
        ASSERT_TRUE(waitUntil([&] { return root->errorText().has_value(); }));
        for (const auto& part : c.shown)
            EXPECT_NE(root->errorText()->find(part), std::string::npos) << *root->errorText();
        EXPECT_TRUE(splashTakenDown());

        // The error panel replaces everything else in the root view and covers it fully.
        ASSERT_EQ(root->subviews().size(), 1u);
        const auto& panel = root->subviews()[0];
        EXPECT_EQ(panel->frame(), root->bounds());
        EXPECT_EQ(panel->backgroundColor()->red, 0.8);
        // The log capture begins in SetUp and not per case. The first shown text differs from case
        // to case, so the search is for this case's own error.
        const auto lines = logLines(log::Level::error);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(c.shown[0]) != std::string::npos;
        }));
        // Everything belonging to this case is let go before the next one, the view ahead of its
        // bridge; only the window is reused.
        root->removeFromSuperview();
        root.reset();
        bridge.reset();
    }
}

TEST_F(ScriptRootViewFixture, AWebViewElementKeepsItsPageAcrossDrawingsAndExchangesMessagesWithTheBundle)
{
    // Installed before the bundle starts, so that the page the bundle creates is backed by a
    // content object the test can inspect.
    auto engine = kit::testing::RecordingWebEngine::install();
    start(R"JS(
const Test = NativeModules.ScriptTestModule;
let shown = true;
let count = 0;
let page = null;
function App() {
  return h(View, {},
    h(Text, {}, 'Count ' + count),
    shown && h(WebView, { key: 'lobby', source: { uri: 'http://h.test/lobby' }, messagingEnabled: true,
      messaginEnableName: 'Bridge', style: { height: 200 }, ref: (handle) => { page = handle; },
      onMessage: (e) => {
        Test.record('message', e.nativeEvent);
        if (e.nativeEvent.data === 'more') { count++; AppRegistry.rerender(); }
        if (e.nativeEvent.data === 'answer') page.postMessage('hello & 你好');
        if (e.nativeEvent.data === 'close') { shown = false; AppRegistry.rerender(); }
      } }));
}
AppRegistry.registerComponent('Main', () => App);
)JS");
    attach("Main");
    ASSERT_TRUE(waitUntil([&] { return root->webView("lobby") != nullptr; }));
    auto view = root->webView("lobby");
    // The top edge depends on the height of the label above, so it is taken from the view itself;
    // x, width and height are the fixed expectations.
    EXPECT_EQ(view->convertRectTo(view->bounds(), nullptr), (Rect{0, view->frame().minY(), 375, 200}));
    ASSERT_EQ(engine->contents.size(), 1u);
    auto& content = *engine->contents[0];

    // Plays the page sending a message: a navigation to the private scheme, with the messaging
    // name as host and the message as query. The message is not escaped here, so plain words are
    // expected.
    const auto deliver = [&](const std::string& message) {
        content.decide(WebNavigationAction(URLRequest(*URL::parse("talvenor-webview-message://Bridge?" + message))));
    };
    deliver("more");
    ASSERT_TRUE(waitUntil([&] { return contains(texts(), "Count 1"); }));
    // The key 'lobby' ties the element in the new drawing to the existing view, so the same object
    // must come back and its single request must stay the only one.
    EXPECT_EQ(root->webView("lobby"), view) << "a new drawing keeps the page";
    EXPECT_EQ(content.requests.size(), 1u) << "and does not load it again";
    EXPECT_NE(view->superview(), nullptr);
    ASSERT_TRUE(waitForRecord("message"));
    EXPECT_EQ(recorder->entries("message")[0].value["data"], "more");
    EXPECT_EQ(recorder->entries("message")[0].value["url"], "http://h.test/lobby");

    deliver("answer");
    // Other scripts may be evaluated on the page too, so the wait looks for the message event
    // itself and not just for a first evaluation.
    ASSERT_TRUE(waitUntil([&] { return !content.evaluations.empty() && content.evaluations.back().script.find("MessageEvent") != std::string::npos; }));
    EXPECT_EQ(content.evaluations.back().script,
              R"(window.dispatchEvent(new MessageEvent('message', {"data":"hello & 你好"}));)");

    deliver("close");
    // The element is now false in the drawing, so its key is gone. The test's own pointer keeps
    // the view alive, which allows the check that it was also detached.
    ASSERT_TRUE(waitUntil([&] { return root->webView("lobby") == nullptr; }));
    EXPECT_EQ(view->superview(), nullptr);
}
