/*
 * Runs a modern web view through whole page loads and checks each stage where the app can watch or
 * decide: navigation actions, responses, script panels, new windows, script messages and script
 * results. Recorders stand in as delegates and collect what they are told, and some hold their
 * answers back so a view can go away first. A test sets its delegates before loading, waits for a
 * count to reach the expected total, and then inspects the recorded details. Counts are never
 * reset within a test, so a later load is awaited by the next higher number.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/e2e/support/WebRecorders.h"
#include "tests/e2e/support/WebTest.h"

namespace kit::testing {
namespace {

using ModernWebViewTest = WebTest;

// Builds a complete HTML page with its charset declared. The body goes in unescaped so that tests
// can plant links for scripts to click.
HttpReply titled(const std::string& title, const std::string& body = "")
{
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    reply.body = "<!doctype html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
    return reply;
}

// Compares the whole path for equality. A false result only means that no such request has arrived
// yet, so a caller proving absence should first let the loop run for a while.
bool receivedPath(const LoopbackHttpServer& server, const std::string& path)
{
    for (const auto& request : server.requests())
        if (request.path == path)
            return true;
    return false;
}

TEST_F(ModernWebViewTest, APageLoadsAndFinishesWithItsTitleAndProgress)
{
    serve([](const HttpRequest&) { return titled("Lobby", "<p>hello</p>"); });
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    view->setNavigationDelegate(navigation);
    std::vector<double> progress;
    // Set before the load so that early progress is collected too; only the last value is checked,
    // as the steps between depend on timing.
    view->estimatedProgressObservers().set([&](double value) { progress.push_back(value); });

    view->loadRequest(request(address("/lobby")));

    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));
    // The whole sequence is compared, so a repeated or additional event fails the test. Actions
    // and responses are kept in lists of their own and do not appear here.
    EXPECT_EQ(navigation->events, (std::vector<std::string>{"start", "commit", "finish"}));
    ASSERT_EQ(navigation->actions.size(), 1u);
    EXPECT_EQ(navigation->actions[0].request.url.absoluteString(), address("/lobby"));
    EXPECT_TRUE(navigation->actions[0].targetsMainFrame);
    ASSERT_EQ(navigation->responses.size(), 1u);
    EXPECT_EQ(navigation->responses[0].statusCode, 200);
    EXPECT_EQ(navigation->responses[0].mimeType, "text/html");
    EXPECT_TRUE(navigation->responses[0].forMainFrame);
    // The title arrives on its own, as the phone's key-value observation of "title" does.
    EXPECT_TRUE(waitUntil([&] { return view->title() == std::optional<std::string>("Lobby"); }));
    EXPECT_EQ(view->url()->absoluteString(), address("/lobby"));
    EXPECT_DOUBLE_EQ(view->estimatedProgress(), 1.0);
    // Stops the test here if nothing was reported, because back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(ModernWebViewTest, APageFromHTMLTextLoadsAgainstItsBaseAddress)
{
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    view->setNavigationDelegate(navigation);

    view->loadHTMLString("<title>Inline</title><p>hi</p>", *URL::parse("http://127.0.0.1:9/base/"));

    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));
    EXPECT_TRUE(waitUntil([&] { return view->title() == std::optional<std::string>("Inline"); }));
    // The page takes the base address as its own location, though its content came from the string
    // and not from that address.
    EXPECT_EQ(valueOf(*view, "location.href"), "http://127.0.0.1:9/base/");
}

TEST_F(ModernWebViewTest, ARefusedNavigationNeverReachesTheServer)
{
    serve([](const HttpRequest& request) {
        if (request.path == "/start")
            return titled("Start", "<a id=go href='/refused'>go</a>");
        return titled("Other");
    });
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    navigation->answerLater = true;
    // Only /refused is cancelled, so the start page with its link still loads and both attempts
    // below begin from it.
    navigation->policy = [](const WebNavigationAction& action) {
        return action.request.url.path() == "/refused" ? WKNavigationActionPolicyCancel : WKNavigationActionPolicyAllow;
    };
    view->setNavigationDelegate(navigation);
    view->loadRequest(request(address("/start")));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));

    // Asked by the app, and by the page itself.
    view->loadRequest(request(address("/refused")));
    // The actions add up: /start was the first, the app's own request is the second, and the click
    // on the link makes the third.
    ASSERT_TRUE(waitUntil([&] { return navigation->actions.size() == 2; }));
    valueOf(*view, "document.getElementById('go').click()");
    ASSERT_TRUE(waitUntil([&] { return navigation->actions.size() == 3; }));
    runFor(0.5);

    // The type tells the page's click apart from the app's loadRequest for the same address.
    EXPECT_EQ(navigation->actions[2].navigationType, UIWebViewNavigationTypeLinkClicked);
    EXPECT_FALSE(receivedPath(server(), "/refused"));
    EXPECT_EQ(navigation->count("finish"), 1);
    // WebKitGTK refuses without starting a load; should it ever report one, it is the phone's 102.
    for (const auto& failure : navigation->failures) {
        EXPECT_EQ(failure.domain, WebKitErrorDomain);
        EXPECT_EQ(failure.code, WebKitErrorFrameLoadInterruptedByPolicyChange);
    }
    // The page shown before the refusals stays in place.
    EXPECT_EQ(view->title(), std::optional<std::string>("Start"));
}

TEST_F(ModernWebViewTest, ARefusedResponseIsNotShown)
{
    serve([](const HttpRequest& request) { return titled(request.path == "/first" ? "First" : "Second"); });
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    // This decision comes after the server has answered, so /second is requested and then dropped,
    // unlike a refused action, which never leaves the view.
    navigation->responsePolicy = [](const WebNavigationResponse& response) {
        return response.url.path() == "/second" ? WKNavigationResponsePolicyCancel : WKNavigationResponsePolicyAllow;
    };
    view->setNavigationDelegate(navigation);
    view->loadRequest(request(address("/first")));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));

    view->loadRequest(request(address("/second")));

    // A refused response does end in a reported failure, which gives the test an event to wait
    // for.
    ASSERT_TRUE(waitUntil([&] { return navigation->count("failProvisional") == 1; }));
    EXPECT_EQ(navigation->failures[0].domain, WebKitErrorDomain);
    EXPECT_EQ(navigation->failures[0].code, WebKitErrorFrameLoadInterruptedByPolicyChange);
    runFor(0.2);
    // Still the one finish from /first.
    EXPECT_EQ(navigation->count("finish"), 1);
    EXPECT_EQ(view->title(), std::optional<std::string>("First"));
}

TEST_F(ModernWebViewTest, AReloadWithARefererReachesTheServerWithIt)
{
    serve([](const HttpRequest&) { return titled("Game"); });
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    view->setNavigationDelegate(navigation);
    view->loadRequest(request(address("/game")));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));

    // As the app reloads a game page: the same address, with itself as the Referer.
    auto reload = request(view->url()->absoluteString());
    reload.setValue(view->url()->absoluteString(), "Referer");
    reload.setValue("1", "X-Talvenor-Reload");
    view->loadRequest(reload);
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 2; }));

    // A copy of the list, so later traffic cannot change it during the checks. The size is a lower
    // bound, but back() still needs the reload to be the last request received.
    const auto requests = server().requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back().header("Referer"), std::optional<std::string>(address("/game")));
    EXPECT_EQ(requests.back().header("X-Talvenor-Reload"), std::optional<std::string>("1"));
    // The delegate is asked with every header field of the request.
    EXPECT_EQ(navigation->actions.back().request.valueForHTTPHeaderField("Referer"), std::optional<std::string>(address("/game")));
    EXPECT_EQ(navigation->actions.back().request.valueForHTTPHeaderField("X-Talvenor-Reload"), std::optional<std::string>("1"));
}

TEST_F(ModernWebViewTest, ACustomUserAgentArrivesAtTheServerAndNoneRestoresTheEngines)
{
    serve([](const HttpRequest&) { return titled("Agent"); });
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    view->setNavigationDelegate(navigation);

    view->setCustomUserAgent("TalvenorTest/1.0 (e2e)");
    EXPECT_EQ(view->customUserAgent(), std::optional<std::string>("TalvenorTest/1.0 (e2e)"));
    view->loadRequest(request(address("/custom")));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));
    // The agent is checked in two places, the header sent to the server and the value scripts
    // read, because a page can look at either.
    EXPECT_EQ(server().requests().back().header("User-Agent"), std::optional<std::string>("TalvenorTest/1.0 (e2e)"));
    EXPECT_EQ(valueOf(*view, "navigator.userAgent"), "TalvenorTest/1.0 (e2e)");

    // Clearing the value on the same view must take effect at the next load, without building a
    // new view.
    view->setCustomUserAgent(std::nullopt);
    EXPECT_EQ(view->customUserAgent(), std::nullopt);
    view->loadRequest(request(address("/engine")));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 2; }));
    // A missing header becomes an empty string, so the search below fails with a readable message
    // and value access cannot throw.
    const auto engineAgent = server().requests().back().header("User-Agent").value_or("");
    EXPECT_NE(engineAgent.find("AppleWebKit"), std::string::npos) << engineAgent;
}

TEST_F(ModernWebViewTest, WindowOpenAndTargetBlankLinksAreHandedToTheUIDelegate)
{
    serve([](const HttpRequest&) { return titled("Opener", "<a id=blank target=_blank href='/blank'>new</a>"); });
    auto configuration = WebViewConfiguration::create();
    // The window.open call below comes from evaluated script and not from a user's tap, so the
    // page needs this permission to open a window.
    configuration->preferences()->setJavaScriptCanOpenWindowsAutomatically(true);
    auto view = modernView(configuration);
    auto navigation = std::make_shared<NavigationRecorder>();
    auto ui = std::make_shared<UIRecorder>();
    view->setNavigationDelegate(navigation);
    view->setUIDelegate(ui);
    view->loadRequest(request(address("/opener")));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));

    // The trailing undefined becomes the result of the script, in place of whatever window.open
    // returns. The address is spliced into a single-quoted literal, so it must not contain a
    // quote.
    valueOf(*view, "window.open('" + address("/popup") + "'); undefined");
    // Waiting here before the click fixes the order: the popup is newWindows[0] and the blank link
    // newWindows[1].
    ASSERT_TRUE(waitUntil([&] { return ui->newWindows.size() == 1; }));
    valueOf(*view, "document.getElementById('blank').click()");
    ASSERT_TRUE(waitUntil([&] { return ui->newWindows.size() == 2; }));

    EXPECT_EQ(ui->newWindows[0].request.url.absoluteString(), address("/popup"));
    // A request for a new window has no frame to load into yet.
    EXPECT_FALSE(ui->newWindows[0].hasTargetFrame);
    EXPECT_EQ(ui->newWindows[1].request.url.absoluteString(), address("/blank"));
    runFor(0.2);
    // No new view, and nothing loaded in this one.
    EXPECT_EQ(navigation->count("start"), 1);
    EXPECT_EQ(view->url()->absoluteString(), address("/opener"));
}

TEST_F(ModernWebViewTest, ScriptPanelsReachTheUIDelegateAndThePageGetsTheAnswers)
{
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    auto ui = std::make_shared<UIRecorder>();
    view->setNavigationDelegate(navigation);
    view->setUIDelegate(ui);
    view->loadHTMLString("<title>Panels</title>", *URL::parse("http://127.0.0.1:9/"));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));

    // Array elements are evaluated from left to right and each panel blocks the script until it is
    // answered, so the panels appear in this order and one result carries all three answers.
    const std::string script = "[alert('hi'), confirm('sure?'), prompt('name?', 'guest')]";
    auto accepted = evaluate(*view, script);
    ASSERT_TRUE(accepted) << accepted.error();
    // alert() returns undefined, which arrives as null; true and "typed" are the recorder's
    // answers before the test changes them.
    EXPECT_EQ(accepted.value(), Value::parse(R"([null, true, "typed"])"));

    ui->confirmAnswer = false;
    // No text stands for a cancelled prompt, and the page then gets null and not the suggested
    // "guest".
    ui->promptAnswer = std::nullopt;
    auto dismissed = evaluate(*view, script);
    ASSERT_TRUE(dismissed) << dismissed.error();
    EXPECT_EQ(dismissed.value(), Value::parse(R"([null, false, null])"));

    // Both rounds are listed. A prompt entry carries its message and then its default text, so
    // "name?" with "guest" gives "prompt:name?:guest".
    EXPECT_EQ(ui->panels, (std::vector<std::string>{"alert:hi", "confirm:sure?", "prompt:name?:guest", "alert:hi",
                                                    "confirm:sure?", "prompt:name?:guest"}));
}

TEST_F(ModernWebViewTest, WithoutAUIDelegatePanelsAreDismissedAtOnce)
{
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    view->setNavigationDelegate(navigation);
    view->loadHTMLString("<title>Alone</title>", *URL::parse("http://127.0.0.1:9/"));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));

    // The default delegate answers inside the engine's own call; the page still gets the answers.
    auto answers = evaluate(*view, "[alert('hi'), confirm('sure?'), prompt('name?', 'guest')]");
    ASSERT_TRUE(answers) << answers.error();
    // The same values as when a delegate dismisses every panel: null for alert, false for confirm,
    // null for prompt.
    EXPECT_EQ(answers.value(), Value::parse(R"([null, false, null])"));
}

TEST_F(ModernWebViewTest, ADecisionStillPendingWhenTheViewGoesLoadsNothing)
{
    serve([](const HttpRequest&) { return titled("Never"); });
    auto navigation = std::make_shared<NavigationRecorder>();
    navigation->holdDecisions = true;
    auto view = modernView();
    view->setNavigationDelegate(navigation);
    view->loadRequest(request(address("/pending")));
    // From here the navigation hangs on the held callback, so the view goes away in the middle of
    // a decision.
    ASSERT_TRUE(waitUntil([&] { return navigation->heldDecisions.size() == 1; }));

    // The view has to leave its superview as well as the test's own pointer; a reference kept by
    // either would keep it alive.
    view->removeFromSuperview();
    view.reset();
    runFor(0.1);
    // Answered by the engine as refused when the view went; a late answer changes nothing.
    navigation->heldDecisions[0](WKNavigationActionPolicyAllow);
    runFor(0.3);

    EXPECT_TRUE(server().requests().empty());
    // Not even a start was reported, as a load begins only once its action is allowed.
    EXPECT_TRUE(navigation->events.empty());
}

TEST_F(ModernWebViewTest, APanelStillOpenWhenTheViewGoesIsClosedOnce)
{
    auto navigation = std::make_shared<NavigationRecorder>();
    auto ui = std::make_shared<UIRecorder>();
    ui->holdAnswers = true;
    auto view = modernView();
    view->setNavigationDelegate(navigation);
    view->setUIDelegate(ui);
    view->loadHTMLString("<title>Held</title>", *URL::parse("http://127.0.0.1:9/"));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));
    // Shared with the callback, which may run after the view is gone. The outer optional says
    // whether an answer came at all; the Result inside says whether it was a value or an error.
    auto answered = std::make_shared<std::optional<Result<Value>>>();
    // Called directly with a callback, because the answer cannot come while the confirm panel is
    // held open, and the test has to go on and remove the view meanwhile.
    view->evaluateJavaScript("confirm('leave?')", [answered](const Value& value, std::optional<std::string> error) {
        *answered = error ? Result<Value>::failure(*error) : Result<Value>(value);
    });
    ASSERT_TRUE(waitUntil([&] { return ui->held.size() == 1; }));

    view->removeFromSuperview();
    view.reset();

    // The script gets its answer (or is told the page went); the late reply changes nothing.
    ASSERT_TRUE(waitUntil([&] { return answered->has_value(); }));
    ui->held[0]();
    runFor(0.2);
}

TEST_F(ModernWebViewTest, ScriptMessagesReachTheirHandlerWhileItIsRegistered)
{
    auto configuration = WebViewConfiguration::create();
    auto messages = std::make_shared<MessageRecorder>();
    // Registered before the view is made from this configuration, and so before the page loads and
    // its script looks for the bridge.
    configuration->userContentController()->addScriptMessageHandler(messages, "bridge");
    auto view = modernView(configuration);
    auto navigation = std::make_shared<NavigationRecorder>();
    view->setNavigationDelegate(navigation);
    view->loadHTMLString("<title>Messages</title>", *URL::parse("http://127.0.0.1:9/"));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));

    // The final 0 gives the evaluation a plain result, whatever postMessage returns.
    valueOf(*view, "window.webkit.messageHandlers.bridge.postMessage({method: 'pay', args: [1, 'two']}); 0");
    ASSERT_TRUE(waitUntil([&] { return messages->messages.size() == 1; }));
    EXPECT_EQ(messages->messages[0].name, "bridge");
    // The object crosses with its structure kept: the number 1 stays a number and the nested array
    // stays an array, without the page turning it into JSON text.
    EXPECT_EQ(messages->messages[0].body, Value::parse(R"({"method": "pay", "args": [1, "two"]})"));

    configuration->userContentController()->removeScriptMessageHandlerForName("bridge");
    // The page is not reloaded, so the removal has to reach the document already shown. The &&
    // keeps the expression from throwing if window.webkit is gone too; either way typeof gives
    // "undefined".
    EXPECT_EQ(valueOf(*view, "typeof (window.webkit && window.webkit.messageHandlers.bridge)"), "undefined");
}

TEST_F(ModernWebViewTest, EvaluatingScriptAnswersWithTheValueOrTheError)
{
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    view->setNavigationDelegate(navigation);
    view->loadHTMLString("<title>Eval</title>", *URL::parse("http://127.0.0.1:9/"));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));

    // Each script is paired with the JSON its result must equal. The object literal needs its
    // parentheses, or the brace would open a block, and undefined and null both come back as null.
    static const struct {
        const char* script;
        const char* json;
    } values[] = {
        {"1 + 1", "2"},
        {"'text'", R"("text")"},
        {"({a: [1, 'x', null], b: true})", R"({"a": [1, "x", null], "b": true})"},
        {"undefined", "null"},
        {"null", "null"},
        {"document.title", R"("Eval")"},
    };
    for (const auto& c : values) {
        auto result = evaluate(*view, c.script);
        ASSERT_TRUE(result) << c.script << ": " << result.error();
        EXPECT_EQ(result.value(), Value::parse(c.json)) << c.script;
    }
    // Three ways to fail: an error thrown on purpose, text that does not parse, and a call to a
    // name that does not exist.
    for (const char* failing : {"throw new Error('boom')", "this is not script", "undefinedFunction()"}) {
        auto result = evaluate(*view, failing);
        ASSERT_FALSE(result) << failing;
        EXPECT_FALSE(result.error().empty()) << failing;
    }
    // The error has to carry the script's own message, not just a general note that it failed.
    EXPECT_NE(evaluate(*view, "throw new Error('boom')").error().find("boom"), std::string::npos);
}

TEST_F(ModernWebViewTest, ARefusedPortFailsProvisionallyWithCannotConnect)
{
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    view->setNavigationDelegate(navigation);

    view->loadRequest(request("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()) + "/"));

    ASSERT_TRUE(waitUntil([&] { return navigation->count("failProvisional") == 1; }));
    EXPECT_EQ(navigation->failures[0].domain, NSURLErrorDomain);
    EXPECT_EQ(navigation->failures[0].code, NSURLErrorCannotConnectToHost);
    EXPECT_FALSE(navigation->failures[0].description.empty());
    runFor(0.2);
    // No error page of WebKit's own, and no finish after the failure.
    EXPECT_EQ(navigation->events, (std::vector<std::string>{"start", "failProvisional"}));
}

TEST_F(ModernWebViewTest, APageThatNeverAnswersTimesOutAndAStoppedOneIsCancelled)
{
    serve([](const HttpRequest&) { return HttpReply::hanging(); });
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    view->setNavigationDelegate(navigation);

    auto slow = request(address("/slow"));
    // Set on this request alone; the /stopped request below keeps its default and is ended by
    // stopLoading instead.
    slow.timeoutInterval = 0.5;
    view->loadRequest(slow);
    ASSERT_TRUE(waitUntil([&] { return navigation->count("failProvisional") == 1; }));
    EXPECT_EQ(navigation->failures[0].code, NSURLErrorTimedOut);

    view->loadRequest(request(address("/stopped")));
    // The first start was /slow. Waiting for the second makes sure the load is under way, so that
    // stopLoading has something to cancel.
    ASSERT_TRUE(waitUntil([&] { return navigation->count("start") == 2; }));
    view->stopLoading();
    ASSERT_TRUE(waitUntil([&] { return navigation->count("failProvisional") == 2; }));
    // A timeout and a stop both arrive as failProvisional; only the code tells them apart.
    EXPECT_EQ(navigation->failures[1].code, NSURLErrorCancelled);
    EXPECT_EQ(navigation->count("finish"), 0);
}

TEST_F(ModernWebViewTest, EndingTheWebProcessReachesTheDelegateAndAReloadWorks)
{
    serve([](const HttpRequest&) { return titled("Alive"); });
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    view->setNavigationDelegate(navigation);
    view->loadRequest(request(address("/alive")));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));

    content(*view).terminateWebProcess();

    ASSERT_TRUE(waitUntil([&] { return navigation->termination.has_value(); }));
    EXPECT_EQ(*navigation->termination, WebProcessTermination::terminatedByApp);
    view->loadRequest(request(address("/again")));
    // Each path serves the same title, so the second finish is what proves a new load. The script
    // below then shows that the view can run scripts again after its process ended.
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 2; }));
    EXPECT_EQ(valueOf(*view, "document.title"), "Alive");
}

}  // namespace
}  // namespace kit::testing
