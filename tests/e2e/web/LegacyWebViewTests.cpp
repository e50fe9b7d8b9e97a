/*
 * Drives a LegacyWebView end to end, against pages from the fixture's loopback server or HTML
 * handed over as text, and checks what the app's delegate is told. A test installs a
 * LegacyRecorder before it starts a load, then waits on the recorder's tallies instead of sleeping
 * a fixed time. The tallies add up over the whole test, so a second load is awaited as a count of
 * two. Where nothing should happen, a short run of the loop gives an unwanted event time to appear
 * before the check.
 */
#include <gtest/gtest.h>

#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"
#include "tests/e2e/support/WebTest.h"

namespace kit::testing {
namespace {

using LegacyWebViewTest = WebTest;

// Start, finish and fail share one ordered list so a test can compare the sequence. Requests asked
// about and the end of the web process stay out of that list, so they never disturb the
// comparison.
struct LegacyRecorder : LegacyWebViewDelegate {
    std::vector<std::string> events;
    std::vector<URLRequest> asked;
    std::vector<URLError> failures;
    std::optional<WebProcessTermination> termination;
    std::string refusedPath;

    int count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }

    bool shouldStartLoadWithRequest(const std::shared_ptr<LegacyWebView>&, const URLRequest& request,
                                    UIWebViewNavigationType) override
    {
        // Stored before the answer is given, so a refused request still counts and a test can wait
        // for the refusal itself.
        asked.push_back(request);
        return request.url.path() != refusedPath;
    }
    void webViewDidStartLoad(const std::shared_ptr<LegacyWebView>&) override { events.push_back("start"); }
    void webViewDidFinishLoad(const std::shared_ptr<LegacyWebView>&) override { events.push_back("finish"); }
    void didFailLoadWithError(const std::shared_ptr<LegacyWebView>&, const URLError& error) override
    {
        // Both lists grow in the same call, so the first "fail" event belongs to failures[0].
        events.push_back("fail");
        failures.push_back(error);
    }
    void webViewWebContentProcessDidTerminate(const std::shared_ptr<LegacyWebView>&, WebProcessTermination reason) override
    {
        termination = reason;
    }
};

HttpReply page(const std::string& title, const std::string& body = "")
{
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/html"}};
    // Title and body are joined unescaped, which lets a caller pass markup such as a link.
    reply.body = "<title>" + title + "</title>" + body;
    return reply;
}

TEST_F(LegacyWebViewTest, APageLoadsAfterTheDelegateAgreesAndARefusedOneNeverDoes)
{
    serve([](const HttpRequest& request) { return page(request.path == "/home" ? "Home" : "Away"); });
    auto view = legacyView();
    auto delegate = std::make_shared<LegacyRecorder>();
    delegate->refusedPath = "/refused";
    view->setDelegate(delegate);

    view->loadRequest(request(address("/home")));
    ASSERT_TRUE(waitUntil([&] { return delegate->count("finish") == 1; }));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Home");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("1 + 2"), "3");
    // A script that throws gives an empty string, so a caller of this method cannot tell it from a
    // script whose result is empty.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("throw 1"), "");

    view->loadRequest(request(address("/refused")));
    // A refused load has no start or finish to wait for. The second question to the delegate,
    // after the one for /home, is the only sign that it was handled.
    ASSERT_TRUE(waitUntil([&] { return delegate->asked.size() == 2; }));
    runFor(0.3);
    EXPECT_EQ(delegate->count("start"), 1);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Home");
    for (const auto& request : server().requests())
        EXPECT_NE(request.path, "/refused");
}

TEST_F(LegacyWebViewTest, ANewWindowLoadsInPlace)
{
    serve([](const HttpRequest& request) {
        return page(request.path == "/opener" ? "Opener" : "Opened", "<a id=blank target=_blank href='/opened'>x</a>");
    });
    auto view = legacyView();
    auto delegate = std::make_shared<LegacyRecorder>();
    view->setDelegate(delegate);
    view->loadRequest(request(address("/opener")));
    ASSERT_TRUE(waitUntil([&] { return delegate->count("finish") == 1; }));

    view->stringByEvaluatingJavaScriptFromString("document.getElementById('blank').click()");

    // The second finish comes to the same recorder, so the view loaded the target=_blank link
    // itself.
    ASSERT_TRUE(waitUntil([&] { return delegate->count("finish") == 2; }));
    EXPECT_EQ(view->url()->absoluteString(), address("/opened"));
}

TEST_F(LegacyWebViewTest, APageConfirmShowsAsTheAppsAlertAndThePageGetsTheButton)
{
    auto view = legacyView();
    auto delegate = std::make_shared<LegacyRecorder>();
    view->setDelegate(delegate);
    view->loadHTMLString("<title>Ask</title>", *URL::parse("http://127.0.0.1:9/"));
    ASSERT_TRUE(waitUntil([&] { return delegate->count("finish") == 1; }));

    // confirm() blocks the page's script until it is answered. The timer lets this evaluation
    // return first, so the test is free to find the alert and press its button.
    view->stringByEvaluatingJavaScriptFromString("setTimeout(() => { document.title = String(confirm('继续?')); }, 0)");
    const auto root = window->rootViewController();
    ASSERT_TRUE(waitUntil([&] { return std::dynamic_pointer_cast<AlertController>(root->presentedViewController()) != nullptr; }));
    auto alert = std::dynamic_pointer_cast<AlertController>(root->presentedViewController());
    EXPECT_EQ(alert->title(), std::optional<std::string>("继续?"));
    ASSERT_EQ(alert->actions().size(), 2u);
    // The second action is the accepting one: confirm() returns true, and String(true) puts the
    // "true" awaited below into the title.
    alert->actions()[1]->perform();

    ASSERT_TRUE(waitUntil([&] { return view->stringByEvaluatingJavaScriptFromString("document.title") == "true"; }));
}

TEST_F(LegacyWebViewTest, ARefusedPortFailsWithCannotConnect)
{
    auto view = legacyView();
    auto delegate = std::make_shared<LegacyRecorder>();
    view->setDelegate(delegate);

    view->loadRequest(request("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()) + "/"));

    ASSERT_TRUE(waitUntil([&] { return delegate->count("fail") == 1; }));
    EXPECT_EQ(delegate->failures[0].code, NSURLErrorCannotConnectToHost);
    runFor(0.2);
    EXPECT_EQ(delegate->count("finish"), 0);
}

TEST_F(LegacyWebViewTest, EndingTheWebProcessReachesTheDelegate)
{
    auto view = legacyView();
    auto delegate = std::make_shared<LegacyRecorder>();
    view->setDelegate(delegate);
    view->loadHTMLString("<title>Alive</title>", *URL::parse("http://127.0.0.1:9/"));
    ASSERT_TRUE(waitUntil([&] { return delegate->count("finish") == 1; }));

    content(*view).terminateWebProcess();

    ASSERT_TRUE(waitUntil([&] { return delegate->termination.has_value(); }));
    // The reason must name the app as the cause, since the test ended the process itself.
    EXPECT_EQ(*delegate->termination, WebProcessTermination::terminatedByApp);
}

}  // namespace
}  // namespace kit::testing
