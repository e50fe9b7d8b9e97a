#include <gtest/gtest.h>

#include "platform/script/ScriptWebView.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/script/views/ViewManager.h"
#include "platform/testing/RecordingWebEngine.h"

namespace {

using kit::ScriptWebView;
using kit::Value;

// Binds one object under the name it is asked for and records what reaches it.
class RecordingHook : public kit::ScriptWebViewContextHook {
public:
    // Uses the name it is given as the global name, so a test can see from the content which
    // messaging name the view asked with.
    kit::ScriptPageObjects pageObjects(const std::string& bindingName) override
    {
        kit::ScriptPageObjects objects;
        objects.objects = {{bindingName, {{"postMessage", std::nullopt, std::nullopt}}}};
        return objects;
    }
    void didCreateJavaScriptContext(const std::shared_ptr<ScriptWebView>& view,
                                    const std::shared_ptr<kit::ScriptContext>&) override
    {
        contextsOf.push_back(view);
    }
    void pageObjectCalled(const std::shared_ptr<ScriptWebView>&, const std::string& method, const Value& arguments) override
    {
        // Joins method and arguments into one string, for example postMessage ["one"], which keeps
        // the comparisons short.
        calls.push_back(method + " " + arguments.dump());
    }
    std::vector<std::shared_ptr<ScriptWebView>> contextsOf;
    std::vector<std::string> calls;
};

class ScriptWebViewTest : public ::testing::Test {
protected:
    // Loop and engine are in place before a test makes its first view. TearDown undoes the steps
    // in reverse, and has to, because all three are set globally and would carry over into other
    // tests.
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        engine = kit::testing::RecordingWebEngine::install();
        ScriptWebView::setContextHook(hook);
    }
    void TearDown() override
    {
        ScriptWebView::setContextHook(nullptr);
        kit::WebEngine::install(nullptr);
        kit::testing::ManualMainLoop::uninstall();
    }

    std::shared_ptr<ScriptWebView> make(bool modern)
    {
        auto view = ScriptWebView::create(modern);
        view->setOnMessage([this](Value event) { events.push_back(std::move(event)); });
        return view;
    }
    // The content of the view made last, so a test that makes several views reaches the newest. At
    // least one view must exist.
    kit::testing::RecordingWebContent& content() { return *engine->contents.back(); }
    std::vector<std::string> loadedAddresses()
    {
        // Page loads and outgoing messages both appear here, since a legacy view sends a message
        // by loading an address.
        std::vector<std::string> addresses;
        for (const auto& request : content().requests)
            addresses.push_back(request.url.absoluteString());
        return addresses;
    }
    std::optional<kit::WKNavigationActionPolicy> decide(const std::string& address)
    {
        // Asks the view what to do with a navigation, as the engine would before loading. The
        // address must parse, because the result is dereferenced unchecked.
        return content().decide(kit::WebNavigationAction(kit::URLRequest(*kit::URL::parse(address))));
    }
    std::vector<std::string> evaluatedScripts()
    {
        std::vector<std::string> scripts;
        for (const auto& evaluation : content().evaluations)
            scripts.push_back(evaluation.script);
        return scripts;
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<kit::testing::RecordingWebEngine> engine;
    std::shared_ptr<RecordingHook> hook = std::make_shared<RecordingHook>();
    std::vector<Value> events;
};

}  // namespace

TEST_F(ScriptWebViewTest, ALegacyPagesMessageTravelsAsAnAddressInThePrivateSchemeOnlyWhileMessagingIsOn)
{
    auto view = make(false);
    // Messaging is still off, so this message must leave no trace among the loads.
    view->webPostMessage("off");
    EXPECT_TRUE(loadedAddresses().empty());

    view->setMessagingEnabled(true);
    view->setMessaginEnableName("Bridge");
    // Letters, digits and - . _ ~ pass through; everything else is percent-encoded byte by byte in
    // UTF-8. A space becomes %20 and not a plus, a real plus becomes %2B, and 中 becomes the three
    // bytes %E4%B8%AD.
    view->webPostMessage("a+b & 100% 中文 !*'();:@=$,/?#[]-._~");
    EXPECT_EQ(loadedAddresses(), std::vector<std::string>{"talvenor-webview-message://Bridge?"
                                                          "a%2Bb%20%26%20100%25%20%E4%B8%AD%E6%96%87%20"
                                                          "%21%2A%27%28%29%3B%3A%40%3D%24%2C%2F%3F%23%5B%5D-._~"});
    EXPECT_TRUE(view->messagePending());

    // Pending: the queue waits; a new message replaces the slot's and goes at once.
    view->processQueue();
    // The first message is still pending, so running the queue adds no second load.
    EXPECT_EQ(loadedAddresses().size(), 1u);
    view->webPostMessage("second");
    EXPECT_EQ(view->message(), "second");
    EXPECT_EQ(loadedAddresses().back(), "talvenor-webview-message://Bridge?second");

    view->setMessaginEnableName("");
    view->webPostMessage("x");
    // An empty name falls back to the default ReactNativeWebView.
    EXPECT_EQ(loadedAddresses().back(), "talvenor-webview-message://ReactNativeWebView?x");
}

TEST_F(ScriptWebViewTest, TheBundleGetsTheDecodedMessageWithThePageFieldsAndThePrivateSchemeNeverLoads)
{
    auto view = make(false);
    // Only the name is set; receiving from the page works here without messaging being switched
    // on.
    view->setMessaginEnableName("Bridge");
    view->setSource({"http://h.test/page", std::nullopt, ""});
    // Title and back item supply the page fields of the event: "Lobby" for title and true for
    // canGoBack.
    content().setTitle("Lobby");
    content().backItems = 1;

    // In the query a plus means a space and %2B a plus, so a+b%2B%E4%B8%AD decodes to "a b+中".
    EXPECT_EQ(decide("talvenor-webview-message://Bridge?a+b%2B%E4%B8%AD"), kit::WKNavigationActionPolicyCancel);
    // The host is not the messaging name, so no event follows, yet the address is still cancelled
    // and not loaded.
    EXPECT_EQ(decide("talvenor-webview-message://Other?ignored"), kit::WKNavigationActionPolicyCancel);
    // %E4 alone is the first byte of a three-byte UTF-8 character, so there is no valid text to
    // deliver. The navigation is cancelled all the same.
    EXPECT_EQ(decide("talvenor-webview-message://Bridge?%E4"), kit::WKNavigationActionPolicyCancel);
    EXPECT_EQ(decide("http://h.test/next"), kit::WKNavigationActionPolicyAllow);
    loop->runUntilIdle();

    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Value{{"url", "http://h.test/page"}, {"loading", false}, {"title", "Lobby"},
                                {"canGoBack", true}, {"canGoForward", false}, {"data", "a b+中"}}));
    // The page gets one acknowledgement, called on the object with the messaging name, for the
    // single message that was accepted.
    EXPECT_EQ(evaluatedScripts(), std::vector<std::string>{"window.Bridge.messageReceived();"});
}

TEST_F(ScriptWebViewTest, TheBundlesMessageArrivesAsAMessageEventOnThePagesWindow)
{
    for (bool modern : {false, true}) {
        auto view = make(modern);
        view->postMessage("hi \"you\" </script>");
        // The message is embedded as JSON: inner quotes are escaped, while the closing script tag
        // stays as it is. Each pass makes a new view with its own content, so exactly one script
        // is expected for either kind.
        EXPECT_EQ(evaluatedScripts(), std::vector<std::string>{
                                          R"(window.dispatchEvent(new MessageEvent('message', {"data":"hi \"you\" </script>"}));)"})
            << (modern ? "modern" : "legacy");
    }
}

TEST_F(ScriptWebViewTest, ALegacyPageFindsTheHooksObjectUnderTheMessagingNameAndOnlyItsCurrentDocumentIsHeard)
{
    auto view = make(false);
    ASSERT_TRUE(content().pageObjects);
    // The object is bound as soon as the view exists, under the default name; setting a name later
    // binds it again under the new one.
    EXPECT_EQ(content().pageObjects->objects.at(0).globalName, "ReactNativeWebView");
    view->setMessaginEnableName("Bridge");
    EXPECT_EQ(content().pageObjects->objects.at(0).globalName, "Bridge");

    // The numbers identify documents. Once context 2 is created it is the current one, so the
    // later call from context 1 is dropped: "stale" is missing from the hook's calls, though both
    // contexts were reported.
    content().client()->scriptContextCreated(std::make_shared<kit::ScriptContext>(1, "http://h.test/a"));
    content().client()->pageObjectCalled(1, "Bridge", "postMessage", Value::array({"one"}));
    content().client()->scriptContextCreated(std::make_shared<kit::ScriptContext>(2, "http://h.test/b"));
    content().client()->pageObjectCalled(1, "Bridge", "postMessage", Value::array({"stale"}));
    content().client()->pageObjectCalled(2, "Bridge", "postMessage", Value::array({"two"}));

    EXPECT_EQ(hook->contextsOf, (std::vector<std::shared_ptr<ScriptWebView>>{view, view}));
    EXPECT_EQ(hook->calls, (std::vector<std::string>{R"(postMessage ["one"])", R"(postMessage ["two"])"}));
}

TEST_F(ScriptWebViewTest, AModernPagesHandlerAndGlobalAreThereWhileMessagingIsOnAndTheViewIsInASuperview)
{
    auto view = make(true);
    // Reads the names anew at each call, so the same helper shows the state after every change.
    auto controller = [&] { return content().messageHandlerNames; };
    view->setMessagingEnabled(true);
    view->setMessaginEnableName("Named");
    EXPECT_TRUE(controller().empty()) << "not in a superview yet";

    auto parent = kit::View::create();
    parent->addSubview(view);
    EXPECT_EQ(controller(), std::set<std::string>{"Named"});
    ASSERT_EQ(content().userScripts.size(), 1u);
    EXPECT_NE(content().userScripts[0].source.find("window[name] = { postMessage"), std::string::npos);
    // Injected at document start, so the global is defined before the page's own scripts look for
    // it.
    EXPECT_EQ(content().userScripts[0].injectionTime, kit::UserScriptInjectionTime::atDocumentStart);

    content().client()->scriptMessageReceived({"Named", "hello"});
    // A body that is not a string reaches the bundle as its JSON text, here {"n":1}. Both events
    // arrive within the call, without running the loop.
    content().client()->scriptMessageReceived({"Named", Value{{"n", 1}}});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["data"], "hello");
    EXPECT_EQ(events[1]["data"], R"({"n":1})");

    view->setMessaginEnableName("");
    // Renaming swaps the handler: the set holds the default name alone, and "Named" is gone.
    EXPECT_EQ(controller(), std::set<std::string>{"ReactNativeWebView"});
    view->removeFromSuperview();
    // Leaving the superview withdraws the handler and the user script together, although messaging
    // is still on.
    EXPECT_TRUE(controller().empty());
    EXPECT_TRUE(content().userScripts.empty());
}

// React Native's web view commands reach the page, by name or by their place in the component's list.
TEST_F(ScriptWebViewTest, TheReactNativeComponentsCommandsReachItsPage)
{
    for (const bool modern : {true, false}) {
        auto manager = kit::ViewManager::forName(modern ? "RNCWebView" : "RCTWebView");
        auto view = manager->createView(3, {});
        manager->setProps(*view, Value::parse(R"({"source": {"uri": "https://station.example/page"}})"));
        manager->command(*view, "goBack", Value::array());
        manager->command(*view, 1, Value::array());
        manager->command(*view, "stopLoading", Value::array());
        manager->command(*view, "injectJavaScript", Value::array({"window.answer = 42;"}));
        EXPECT_EQ(content().backs, 1) << modern;
        EXPECT_EQ(content().forwards, 1) << modern << ": goForward is the second command";
        EXPECT_EQ(content().stops, 1) << modern;
        const auto scripts = evaluatedScripts();
        EXPECT_NE(std::find(scripts.begin(), scripts.end(), "window.answer = 42;"), scripts.end()) << modern;
    }
}
