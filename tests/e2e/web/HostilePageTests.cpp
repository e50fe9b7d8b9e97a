/*
 * Serves pages from loopback servers that flood the app, start downloads, navigate and call bound
 * objects, then checks what reached the delegates, the log and the alerts. The fixture keeps the
 * shared state: a recorder for navigations, calls and process ends, a log capture, and the text of
 * shown alerts. Clicks go through the X display, so a member's tap comes from outside the page. A
 * page's objects and delegate are set before it is loaded, and results are waited for on the
 * recorded state, since they arrive asynchronously.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/MainQueue.h"
#include "platform/gtk/GioURLOpener.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/web/PageText.h"
#include "platform/web/UserGesture.h"
#include "tests/e2e/support/DisplayEnvironment.h"
#include "tests/e2e/support/WebTest.h"
#include "tests/e2e/support/X11Input.h"
#include "tests/unit/support/AlertTaps.h"
#include "tests/unit/support/LogLines.h"

// Pages that try what a hostile game page, its ads and its links would: flood the app, take the
// member's token from another site, drop files, and launch other apps without the member.
namespace kit::testing {
namespace {

// One object stands in for both delegate kinds, so the legacy and the modern cases can be compared
// through the same vectors.
struct Recorder : LegacyWebViewDelegate, ModernWebViewNavigationDelegate {
    struct Navigation {
        std::string address;
        bool userGesture;
    };
    // Refused addresses in order of arrival. Pages that were allowed leave no entry, so tests can
    // wait on the size.
    std::vector<Navigation> navigations;
    std::vector<std::pair<std::string, bool>> calls;
    int terminations = 0;

    // Pages load in place; anything else is recorded and refused, with whether the member's input
    // was being handled.
    bool record(const std::string& address, bool userGesture)
    {
        if (address.rfind("http", 0) == 0 || address == "about:blank")
            return true;
        navigations.push_back({address, userGesture});
        return false;
    }
    bool shouldStartLoadWithRequest(const std::shared_ptr<LegacyWebView>&, const URLRequest& request, UIWebViewNavigationType) override
    {
        // The legacy callback carries no gesture of its own, so the state is read here, while the
        // callback is running.
        return record(request.url.absoluteString(), isHandlingUserGesture());
    }
    void decidePolicyForNavigationAction(const std::shared_ptr<ModernWebView>&, const WebNavigationAction& action,
                                         std::function<void(WKNavigationActionPolicy)> decision) override
    {
        // The modern action brings its own flag, and it must agree with the app-wide state that
        // the legacy path relies on.
        EXPECT_EQ(action.userGesture, isHandlingUserGesture());
        decision(record(action.request.url.absoluteString(), action.userGesture) ? WKNavigationActionPolicyAllow
                                                                                 : WKNavigationActionPolicyCancel);
    }
    void pageObjectCalled(const std::shared_ptr<LegacyWebView>&, std::uint64_t, const std::string&, const std::string& method,
                          const Value&) override
    {
        // Keeps the method name and the gesture state; the arguments are dropped.
        calls.emplace_back(method, isHandlingUserGesture());
    }
    void webViewWebContentProcessDidTerminate(const std::shared_ptr<LegacyWebView>&, WebProcessTermination) override
    {
        ++terminations;
    }
};

// Adds log capture, alert capture and display-server clicks to WebTest. GoogleTest makes a new
// fixture object for each test, so the recorder and the alert list start empty.
class HostilePageTest : public WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        log.emplace();
        // The hook captures this fixture, so TearDown must replace it before the object goes. An
        // entry reads "title: message", with an empty part where the alert has none.
        AlertController::shownAlerts().set([this](const AlertController& alert) {
            alerts.push_back(alert.title().value_or("") + ": " + alert.message().value_or(""));
        });
    }
    void TearDown() override
    {
        // A test that stopped at a failed assertion can leave its alert up, so it is taken down
        // while the window still exists.
        if (auto alert = shownAlert())
            alert->dismissViewController(false);
        AlertController::shownAlerts().set({});
        log.reset();
        WebTest::TearDown();
    }

    // The qualifier is needed: without it the name would find this member instead of the free
    // function that takes the window.
    std::shared_ptr<AlertController> shownAlert() { return testing::shownAlert(*window); }
    // A failed ASSERT_TRUE returns from this helper alone; the calling test records the failure
    // and carries on.
    void tap(const std::string& title) { ASSERT_TRUE(tapAlertButton(*window, title)); }

    // The longest time the main thread went without its heartbeat (every 5 ms) while waiting for `done`.
    double longestStallUntil(const std::function<bool()>& done)
    {
        // The clock starts when the struct is made, so a stall before the first beat counts too.
        struct Beat {
            gint64 last = g_get_monotonic_time();
            gint64 longest = 0;
        } beat;
        // The plus sign turns the captureless lambda into the plain function pointer that GLib
        // takes, so its state travels through the data pointer.
        const guint source = g_timeout_add(5, +[](gpointer data) -> gboolean {
            auto* beat = static_cast<Beat*>(data);
            const gint64 now = g_get_monotonic_time();
            beat->longest = std::max(beat->longest, now - beat->last);
            beat->last = now;
            return G_SOURCE_CONTINUE;
        }, &beat);
        // The outcome is kept and checked later, so the timer is removed on a timeout as well. It
        // points at a local variable and must not outlive this call.
        const bool happened = waitUntil(done);
        g_source_remove(source);
        EXPECT_TRUE(happened) << "the page never finished";
        // The clock counts microseconds: a longest gap of 250000 is returned as 0.25 seconds.
        return static_cast<double>(beat.longest) / G_USEC_PER_SEC;
    }

    // Leaves loading to the caller, so the delegate and the objects are in place before the first
    // document runs.
    std::shared_ptr<LegacyWebView> legacyPage(const ScriptPageObjects& objects)
    {
        auto view = legacyView(window->bounds());
        view->setDelegate(recorder);
        view->setPageObjects(objects);
        return view;
    }
    std::string token(LegacyWebView& view)
    {
        // The typeof guard keeps two outcomes apart: "no objects" when the binding is missing, and
        // an empty string when it is there but withholds the token.
        return view.stringByEvaluatingJavaScriptFromString(
            "typeof AppInvokeModel == 'object' ? AppInvokeModel.getMemberToken() : 'no objects'");
    }
    bool loaded(LegacyWebView& view, const std::string& address)
    {
        view.loadRequest(request(address));
        // The address is compared as well, because the page loaded before would also count as not
        // loading. It has to match the view's absolute form exactly, so a redirect would time out.
        return waitUntil([&] { return !view.isLoading() && view.url() && view.url()->absoluteString() == address; });
    }

    // A click where the member would make it, through the display server.
    void click(const Point& point)
    {
        auto host = engine().hostWindow();
        // Opened at the first click and kept for later ones, so tests that do not click need no
        // XTEST on the display.
        if (!user)
            user = X11Input::open();
        ASSERT_TRUE(user) << "no XTEST on the display";
        ASSERT_TRUE(waitUntil([&] { return host->isPresented() && user->windowOrigin("Talvenor"); }));
        const auto origin = user->windowOrigin("Talvenor");
        const double fit = host->fitScale();
        // The point is in the app's window coordinates and is scaled to the screen before the
        // origin is added. With a fit scale of 0.5, {160, 240} lands 80 right of and 120 below the
        // window's origin.
        user->moveTo(origin->x + static_cast<int>(std::lround(point.x * fit)), origin->y + static_cast<int>(std::lround(point.y * fit)));
        runFor(0.05);
        user->press();
        runFor(0.05);
        user->release();
    }

    // Optional so that SetUp can begin the capture after the base fixture is ready and TearDown
    // can end it before the base is taken down.
    std::optional<LogLines> log;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<std::string> alerts;
    std::unique_ptr<X11Input> user;
};

// The objects of a game page. getMemberToken is the one entry with a fourth value, the game's
// address, which the token test varies to see which documents get an answer. Where a third value
// is given it is the text for the log: the flood test finds getDeviceType's there, and the token's
// is masked.
ScriptPageObjects gameObjects(const std::string& gameAddress)
{
    ScriptPageObjects objects;
    objects.objects = {
        {"AppInvokeModel",
         {{"getDeviceType", Value("ios"), "_______________ios"},
          {"getMemberToken", Value("secret-token"), "memberToken--se********en", gameAddress},
          {"popToUp", std::nullopt, std::nullopt},
          {"weakUpThirdApp", std::nullopt, std::nullopt}}},
        {"CallNative", {{"isWebView", Value(true), std::nullopt}}},
    };
    objects.logExceptions = true;
    objects.consoleLogProperty = true;
    return objects;
}

// The loops strain different paths. The first two repeat one line a million times and must
// collapse into a single counted line. The 100,000 numbered lines differ, so they cannot collapse
// and meet the rate limit. The popToUp calls go to the delegate.
TEST_F(HostilePageTest, APageFloodingTheAppWithCallsAndLinesNeverStallsTheMainThread)
{
    serve([](const HttpRequest&) {
        // window['console.log'] is a property with a dot in its name, not the log method of the
        // console object.
        return html(R"(<script>
setTimeout(() => {
  for (let i = 0; i < 1000000; ++i) AppInvokeModel.getDeviceType();
  for (let i = 0; i < 1000000; ++i) window['console.log']('the same line');
  for (let i = 0; i < 100000; ++i) window['console.log']('line ' + i);
  for (let i = 0; i < 20000; ++i) AppInvokeModel.popToUp();
  // A second later the page may log again.
  setTimeout(() => window['console.log']('[app] an app line, made up'), 1100);
}, 0);
</script>)");
    });
    auto view = legacyPage(gameObjects(address("/")));
    view->loadRequest(request(address("/")));
    // The count of 2 stands for the two repeating loops, getDeviceType and the same line. The
    // made-up line is sent last, 1100 ms after the loops, so its arrival shows that a new
    // one-second window has begun.
    const double stall = longestStallUntil(
        [&] { return log->count("(repeated 1000000 times)") == 2 && log->count("made up") == 1; });
    // A stall in proportion to the page's loop would be seconds; the 100 ms target is measured by the
    // benchmark LongestMainThreadStallUnderAPageFlood, as a busy test machine delays any heartbeat.
    EXPECT_LT(stall, 1.0);
    EXPECT_TRUE(log->has("[page] _______________ios (repeated 1000000 times)"));
    EXPECT_TRUE(log->has("[page] the same line (repeated 1000000 times)"));
    EXPECT_TRUE(log->has("[page] [app] an app line, made up")) << "a page cannot pass a line off as the app's";
    EXPECT_TRUE(log->has("[page] line 0"));
    // 200 lines a second get through; the rest are counted, and reported once their second is over.
    EXPECT_LT(log->count("[page] line "), 1000u);
    // The bound of 1000 on the numbered lines equals five seconds at the permitted rate, against
    // the 100,000 that the page sent.
    EXPECT_TRUE(waitUntil([&] { return log->count("more lines were dropped") > 0; }));
    EXPECT_TRUE(waitUntil([&] { return recorder->calls.size() == 20000; })) << "main-queue calls are not lost";
}

// One view visits all the addresses in turn, so the objects have to follow it through the changes
// of site, and the token has to come back when the game's site does.
TEST_F(HostilePageTest, TheTokenGoesOnlyToDocumentsOfTheGamesSiteAndObjectsSurviveNewProcesses)
{
    // Each document looks for the objects before anything else runs in it.
    constexpr char page[] = "<script>window.early = typeof AppInvokeModel</script><p>a page</p>";
    serve([&](const HttpRequest&) { return html(page); });
    // Same host but another port: a different origin that still belongs to the same site, as a
    // site ignores the port.
    LoopbackHttpServer otherOrigin([&](const HttpRequest&) { return html(page); });
    auto view = legacyPage(gameObjects(address("/game")));
    const std::string crossSite = "http://localhost:" + address("/").substr(address("/").rfind(':') + 1) + "cross";

    struct Case {
        std::string name, address, token;
    };
    // Going to another site and back moves the page to another web process and back.
    const std::vector<Case> cases = {
        {"same site", address("/page"), "secret-token"},
        {"same site, other origin", otherOrigin.url("/page"), "secret-token"},
        {"cross site", crossSite, ""},
        {"back on the game's site", address("/again"), "secret-token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(loaded(*view, c.address));
        // For the cross-site row the expected value is an empty string, not "no objects": the
        // binding is present and just the answer is withheld.
        EXPECT_EQ(token(*view), c.token);
        // The page's own first script stored this value, so it shows that the objects existed
        // before page code ran, not merely by the time of this check.
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("window.early"), "object");
        // This name must stay invisible to page scripts.
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("typeof __talvenorPageState"), "undefined");
        // Adding a boolean to a string joins them, so "ios" and true give "iostrue" when both
        // calls answer correctly.
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("AppInvokeModel.getDeviceType() + CallNative.isWebView()"), "iostrue")
            << "the other methods work everywhere";
    }
    EXPECT_EQ(log->count("AppInvokeModel.getMemberToken answered \"\" to http://localhost"), 1u) << "logged once";

    // The page's process is ended; the next load starts another, which has the objects too.
    content(*view).terminateWebProcess();
    // Waits for the report before loading again, so the retry is not mixed up with the end of the
    // old process.
    ASSERT_TRUE(waitUntil([&] { return recorder->terminations == 1; }));
    ASSERT_TRUE(loaded(*view, address("/retry")));
    EXPECT_EQ(token(*view), "secret-token");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("window.early"), "object");

    // A game on https: its token never goes to a plain http document of the same host.
    auto secureGame = legacyPage(gameObjects("https://127.0.0.1/game"));
    // No https page is loaded. The https address is just the one given with the token, and the
    // plain http document on the same host must fail to match it.
    ASSERT_TRUE(loaded(*secureGame, address("/plain")));
    EXPECT_EQ(token(*secureGame), "");
}

// Counts deliveries and ignores the bodies, since the flood test needs numbers, not contents.
struct MessageCounter : ScriptMessageHandler {
    int received = 0;
    void didReceiveScriptMessage(const WebScriptMessage&) override { ++received; }
};

TEST_F(HostilePageTest, AModernPageFloodingAMessageHandlerNeverStallsTheMainThread)
{
    serve([](const HttpRequest&) {
        // post swallows exceptions, so a refused message cannot end the script before it sets the
        // title. The 20 MB body goes first and the title last, which makes the title the sign that
        // the flood is over.
        return html(R"(<script>
setTimeout(() => {
  const post = (body) => { try { window.webkit.messageHandlers.probe.postMessage(body); } catch (e) {} };
  post('x'.repeat(20 * 1024 * 1024));
  const start = performance.now();
  for (let i = 0; i < 1000000; ++i) post(i);
  post('last');
  // How many seconds, begun, the flood lasted.
  document.title = String(Math.ceil((performance.now() - start) / 1000));
}, 0);
</script>)");
    });
    auto configuration = WebViewConfiguration::create();
    auto counter = std::make_shared<MessageCounter>();
    // The handler is registered before the view is made from this configuration, so the page finds
    // it as soon as its script runs.
    configuration->userContentController()->addScriptMessageHandler(counter, "probe");
    auto view = modernView(configuration, window->bounds());
    view->loadRequest(request(address("/")));
    // The title must be non-empty and hold nothing but digits. The emptiness test is needed
    // because searching an empty string also gives npos.
    const double stall = longestStallUntil([&] { return view->title().value_or("").find_first_not_of("0123456789") == std::string::npos &&
                                                        !view->title().value_or("").empty() && counter->received > 0; });
    // Lets messages still under way arrive, so the upper bound is checked against the full count.
    runFor(0.5);
    EXPECT_LT(stall, 1.0);
    EXPECT_GT(counter->received, 0);
    // 20,000 a second, in each second the flood lasted (and the one after, as windows need not line up).
    const int seconds = std::stoi(view->title().value_or("0"));
    // A title of "3" allows 20000 * (3 + 1) = 80,000 messages, far below the million posted.
    EXPECT_LE(counter->received, 20000 * (seconds + 1)) << "a page gets its share of the app, not more";
    EXPECT_EQ(log->count("was dropped: larger than"), 0u) << "the page's own side keeps the size";
}

TEST_F(HostilePageTest, MessageHandlersAndUserScriptsFollowAPageToItsNewProcess)
{
    serve([](const HttpRequest&) { return html("<p>page</p>"); });
    auto configuration = WebViewConfiguration::create();
    auto counter = std::make_shared<MessageCounter>();
    configuration->userContentController()->addScriptMessageHandler(counter, "probe");
    configuration->userContentController()->addUserScript(
        {"window.userScriptRan = true;", UserScriptInjectionTime::atDocumentStart, true});
    auto view = modernView(configuration, window->bounds());
    const std::string port = address("/").substr(address("/").rfind(':') + 1);
    // The count before the current page's message, so each round expects exactly one more than the
    // last.
    int posted = 0;
    for (const std::string& page : {address("/a"), "http://localhost:" + port + "b", address("/c")}) {
        SCOPED_TRACE(page);
        view->loadRequest(request(page));
        ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && view->url() && view->url()->absoluteString() == page; }));
        EXPECT_EQ(valueOf(*view, "window.userScriptRan === true"), Value(true));
        // The trailing 1 gives the script a plain number as its result, whatever postMessage
        // returns.
        valueOf(*view, "window.webkit.messageHandlers.probe.postMessage('here'); 1");
        EXPECT_TRUE(waitUntil([&] { return counter->received == posted + 1; }));
        posted = counter->received;
    }
}

// The page clicks its own download link while loading, so the request comes without the member's
// input. Both view kinds are asked to save and to cancel, and the two folders are compared before,
// during and after the question.
TEST_F(HostilePageTest, ADownloadAsksTheMemberAndNeverWritesSilentlyOrOverAFile)
{
    serve([](const HttpRequest& request) {
        if (request.path == "/x.desktop") {
            HttpReply reply;
            reply.headers = {{"Content-Type", "application/octet-stream"}};
            reply.body = "[Desktop Entry]\nExec=sh -c 'echo owned'\n";
            return reply;
        }
        return html(R"(<a id="d" href="/x.desktop" download="x.desktop">x</a><script>document.getElementById('d').click()</script>)");
    });
    const auto home = DisplayEnvironment::root() / "home";
    const auto downloads = home / "Downloads";
    // Lists the names of regular files in both folders, so a file written to home instead of
    // Downloads is noticed too. A folder that does not exist yet is skipped, and sorting is needed
    // because directory order is unspecified.
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto& folder : {home, downloads})
            if (std::filesystem::is_directory(folder))
                for (const auto& entry : std::filesystem::directory_iterator(folder))
                    if (entry.is_regular_file())
                        names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // Starts from what is already there, so later comparisons show just what these downloads add.
    std::vector<std::string> expected = files();

    struct Case {
        bool modern;
        const char* answer;
        const char* savedAs;
    };
    // The order matters: the legacy save creates x.desktop, so the modern save finds the name
    // taken and must use "x (1).desktop". A null savedAs marks an answer that may write nothing.
    const Case cases[] = {
        {false, "取消", nullptr},
        {false, "保存", "x.desktop"},
        {true, "保存", "x (1).desktop"},
        {true, "取消", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.modern ? "modern " : "legacy ") + c.answer);
        // Emptied for each round, so the comparison below also proves that one download raises
        // exactly one question.
        alerts.clear();
        std::shared_ptr<WebViewBase> view;
        if (c.modern) {
            auto modern = modernView(nullptr, window->bounds());
            modern->loadRequest(request(address("/")));
            view = modern;
        } else {
            auto legacy = legacyView(window->bounds());
            legacy->loadRequest(request(address("/")));
            view = legacy;
        }
        ASSERT_TRUE(waitUntil([&] { return shownAlert() != nullptr; }));
        EXPECT_EQ(alerts, std::vector<std::string>{"下载文件: 127.0.0.1 想保存文件“x.desktop”到下载文件夹，是否保存？"});
        // A file that should not appear cannot be waited for, so the test gives a wrong write some
        // time to show.
        runFor(0.3);
        EXPECT_EQ(files(), expected) << "nothing is written while the member is asked";
        tap(c.answer);
        if (c.savedAs) {
            expected.push_back(c.savedAs);
            std::sort(expected.begin(), expected.end());
            ASSERT_TRUE(waitUntil([&] { return files() == expected; }));
        } else {
            // A cancelled download leaves no file to wait for, so the log line marks its end.
            ASSERT_TRUE(waitUntil([&] { return log->count("the member cancelled the download") > 0; }));
        }
        runFor(0.3);
        EXPECT_EQ(files(), expected);
        log->take();
        view->removeFromSuperview();
    }
    // Read after the second save, so it also shows that the first file kept its contents.
    std::ifstream first(downloads / "x.desktop");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "[Desktop Entry]\nExec=sh -c 'echo owned'\n");
}

// Covers a script's navigation and a tapped link, in the main page and in a frame from another
// site, for both view kinds, and then calls on a bound object.
TEST_F(HostilePageTest, TheMembersOwnTapIsToldApartFromAPageScriptsSaySo)
{
    LoopbackHttpServer frames([](const HttpRequest& request) {
        const std::string to = "talvenor-e2e://" + request.path.substr(1);
        return html("<a href='" + to + "-tap' style='display:block;position:fixed;inset:0'>tap</a>"
                    "<script>setTimeout(() => { location.href = '" + to + "-script'; }, 0)</script>");
    });
    const std::string crossOriginFrame = "http://localhost:" + frames.url("/").substr(frames.url("/").rfind(':') + 1);
    serve([&](const HttpRequest& request) {
        if (request.path == "/main")
            return html("<a href='talvenor-e2e://main-tap' style='display:block;position:fixed;inset:0'>tap</a>"
                        "<script>setTimeout(() => { location.href = 'talvenor-e2e://main-script'; }, 0)</script>");
        if (request.path == "/call")
            return html("<button onclick='AppInvokeModel.weakUpThirdApp(\"talvenor-e2e://x\")' "
                        "style='position:fixed;inset:0'>go</button>"
                        "<script>setTimeout(() => AppInvokeModel.weakUpThirdApp('talvenor-e2e://x'), 0)</script>");
        // Answers the remaining paths, such as "/outer", with a frame that fills the page.
        return html("<iframe src='" + crossOriginFrame + "frame' style='position:fixed;inset:0;width:100%;height:100%;border:0'></iframe>");
    });

    for (const bool modern : {false, true}) {
        for (const std::string place : {"main", "frame"}) {
            SCOPED_TRACE(std::string(modern ? "modern " : "legacy ") + place);
            recorder->navigations.clear();
            std::shared_ptr<View> view;
            const std::string page = address(place == "main" ? "/main" : "/outer");
            if (modern) {
                auto made = modernView(nullptr, window->bounds());
                made->setNavigationDelegate(recorder);
                made->loadRequest(request(page));
                view = made;
            } else {
                auto made = legacyView(window->bounds());
                made->setDelegate(recorder);
                made->loadRequest(request(page));
                view = made;
            }
            // The script's navigation comes first and the recorder refuses it, so the page stays
            // in place with its link still there to tap.
            ASSERT_TRUE(waitUntil([&] { return recorder->navigations.size() == 1; }));
            EXPECT_EQ(recorder->navigations[0].address, "talvenor-e2e://" + place + "-script");
            EXPECT_FALSE(recorder->navigations[0].userGesture);
            // The page paints a moment after it has loaded; the member taps until the tap lands. Each
            // tap is given a second, not the tests' wait: a tap that missed is tapped again.
            for (int tries = 0; tries < 20 && recorder->navigations.size() < 2; ++tries) {
                // The link is fixed to all four edges of its document, so the exact point is
                // unimportant as long as it is inside the page.
                click({160, 240});
                MainQueue::runUntil([&] { return recorder->navigations.size() == 2; }, 1);
            }
            ASSERT_EQ(recorder->navigations.size(), 2u);
            EXPECT_EQ(recorder->navigations[1].address, "talvenor-e2e://" + place + "-tap");
            EXPECT_TRUE(recorder->navigations[1].userGesture);
            view->removeFromSuperview();
        }
    }

    // A bound call made by the page's timer, then by the member's tap on the page's button.
    auto view = legacyPage(gameObjects(address("/call")));
    view->loadRequest(request(address("/call")));
    // The list needs no clearing here: the earlier pages were given no bound objects, so the first
    // entry must be this page's timer call.
    ASSERT_TRUE(waitUntil([&] { return recorder->calls.size() == 1; }));
    EXPECT_EQ(recorder->calls[0], std::make_pair(std::string("weakUpThirdApp"), false));
    // A second for each tap, as above.
    for (int tries = 0; tries < 20 && recorder->calls.size() < 2; ++tries) {
        click({160, 240});
        MainQueue::runUntil([&] { return recorder->calls.size() == 2; }, 1);
    }
    ASSERT_EQ(recorder->calls.size(), 2u);
    EXPECT_EQ(recorder->calls[1], std::make_pair(std::string("weakUpThirdApp"), true));
}

// Separates calls made while the tap is handled from calls that its handler merely scheduled.
TEST_F(HostilePageTest, OneTapOfTheMemberCarriesTheCallsOfItsHandlerNotTheTimersThePageSets)
{
    serve([](const HttpRequest&) {
        return html("<button onclick='tapped()' style='position:fixed;inset:0'>go</button><script>"
                    "function tapped() {"
                    "  AppInvokeModel.popToUp();"
                    "  AppInvokeModel.weakUpThirdApp('talvenor-e2e://tap');"
                    "  for (const delay of [200, 400, 600, 800])"
                    "    setTimeout(() => AppInvokeModel.weakUpThirdApp('talvenor-e2e://timer'), delay);"
                    "}</script>");
    });
    auto view = legacyPage(gameObjects(address("/")));
    ASSERT_TRUE(loaded(*view, address("/")));
    // Every call of the tap's own handler carries it, whatever the page calls first.
    const std::vector<std::pair<std::string, bool>> oneTap = {
        {"popToUp", true}, {"weakUpThirdApp", true}, {"weakUpThirdApp", false}, {"weakUpThirdApp", false},
        {"weakUpThirdApp", false}, {"weakUpThirdApp", false}};
    // A second tap brings a new activation, and with it one more call of the member's.
    for (int tap = 0; tap < 2; ++tap) {
        SCOPED_TRACE(tap);
        recorder->calls.clear();
        // The page paints a moment after it has loaded; the member taps until the tap lands, giving
        // each tap a second.
        for (int tries = 0; tries < 20 && recorder->calls.empty(); ++tries) {
            click({160, 240});
            MainQueue::runUntil([&] { return !recorder->calls.empty(); }, 1);
        }
        // The last timer fires 800 ms after the tap. Waiting for all six calls means that no timer
        // of this round can add to the next round's list.
        ASSERT_TRUE(waitUntil([&] { return recorder->calls.size() == oneTap.size(); }));
        EXPECT_EQ(recorder->calls, oneTap) << "the timers' calls come after the tap was used";
    }
}

// Sends a 100,000-character alert and a 60,000-character file name through the app's dialogs, and
// checks both the length shown and, for the alert, the stall.
TEST_F(HostilePageTest, PageTextReachesTheAppsDialogsCutShortAndQuickly)
{
    const std::string longName(60000, 'n');
    serve([&](const HttpRequest& request) {
        if (request.path == "/file") {
            HttpReply reply;
            reply.headers = {{"Content-Type", "application/octet-stream"},
                             {"Content-Disposition", "attachment; filename=\"" + longName + ".txt\""}};
            reply.body = "data";
            return reply;
        }
        if (request.path == "/alert")
            return html("<script>setTimeout(() => alert('Z'.repeat(100000)), 0)</script>");
        return html("<a id='d' href='/file' download>x</a><script>document.getElementById('d').click()</script>");
    });
    const auto cutShort = [](const std::string& text) {
        // The extra 300 bytes leave room for the dialog's own words around the page's text. The
        // ellipsis is required too, so a text that merely vanished would not pass.
        return text.size() <= longestPageTextInDialogs + 300 && text.find("…") != std::string::npos;
    };

    auto alerting = legacyView(window->bounds());
    alerting->loadRequest(request(address("/alert")));
    const double stall = longestStallUntil([&] { return shownAlert() != nullptr; });
    EXPECT_LT(stall, 1.0) << "the page's text costs the main thread nothing in proportion";
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(cutShort(alerts[0])) << alerts[0].size() << " bytes";
    // An entry starts with the alert's title, so this also shows that the page's text is the title
    // and that its beginning survives the cut.
    EXPECT_EQ(alerts[0].substr(0, 4), "ZZZZ");
    tap("确定");
    alerting->removeFromSuperview();

    // Each download asks again once the member has answered the one before.
    for (int download = 0; download < 2; ++download) {
        SCOPED_TRACE(download);
        alerts.clear();
        auto downloading = legacyView(window->bounds());
        downloading->loadRequest(request(address("/download")));
        ASSERT_TRUE(waitUntil([&] { return shownAlert() != nullptr; }));
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_TRUE(cutShort(alerts[0])) << alerts[0].size() << " bytes";
        // The closing quotation mark is part of the search, so the extension has to end the name
        // as shown, after the cut.
        EXPECT_NE(alerts[0].find(".txt”"), std::string::npos) << "the name keeps its extension";
        tap("取消");
        // The log is not emptied between rounds, so the expected count grows: 1 after the first
        // cancel, 2 after the second.
        ASSERT_TRUE(waitUntil([&] { return log->count("the member cancelled the download") == static_cast<std::size_t>(download + 1); }));
        downloading->removeFromSuperview();
    }
}

// Drives several paths that log an address, each with the same secret in its query, and searches
// the whole log once at the end.
TEST_F(HostilePageTest, NoLogLineShowsAnAddresssQueryValues)
{
    constexpr char secret[] = "QUERYSECRET456";
    serve([&](const HttpRequest& request) {
        if (request.path.rfind("/dl", 0) == 0) {
            HttpReply reply;
            reply.headers = {{"Content-Type", "application/x-talvenor-unknown"}};
            reply.body = "data";
            return reply;
        }
        return html("<p>page</p>");
    });
    const std::string query = std::string("?token=") + secret;
    // Port 1 on loopback is expected to have no listener, so the connection is refused and the
    // load fails.
    const std::string closedPort = "http://127.0.0.1:1/closed" + query;
    auto modern = modernView(nullptr, window->bounds());
    auto legacy = legacyView(window->bounds());
    // The line is the text that shows the case has been logged; drive performs the request that
    // causes it.
    struct Case {
        std::string name, line;
        std::function<void()> drive;
    };
    const std::vector<Case> cases = {
        {"a response the engine cannot show, modern", "which the engine cannot show",
         [&] { modern->loadRequest(request(address("/dl") + query)); }},
        {"a response the engine cannot show, legacy", "which the engine cannot show",
         [&] { legacy->loadRequest(request(address("/dl") + query)); }},
        {"a failed load", "web: loading ", [&] { modern->loadRequest(request(closedPort)); }},
        {"a load with a body", "loads pages with GET only",
         [&] {
             auto post = request(address("/page") + query);
             post.method = "POST";
             legacy->loadRequest(post);
         }},
        {"an address no app opens", "no app opens",
         [&] { gtk::GioURLOpener().openURL(*URL::parse(std::string("talvenor-none://x") + query), {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases wait for the same text, so a new line is recognised by a rise in the count,
        // not by its presence.
        const std::size_t before = log->count(c.line);
        c.drive();
        ASSERT_TRUE(waitUntil([&] { return log->count(c.line) > before; }));
    }
    EXPECT_EQ(log->count(secret), 0u);
    // Guards against passing because no address was logged at all: the name must be there, with an
    // ellipsis where its value was.
    EXPECT_GT(log->count("token=…"), 0u) << "the query's names stay";
}

// Stores the path of each window request that reaches the app and returns null, so no window is
// made.
struct WindowRecorder : ModernWebViewUIDelegate {
    std::vector<std::string> windows;
    std::shared_ptr<ModernWebView> createWebViewWithConfiguration(const std::shared_ptr<ModernWebView>&,
                                                                  const std::shared_ptr<WebViewConfiguration>&,
                                                                  const WebNavigationAction& action) override
    {
        windows.push_back(action.request.url.path());
        return nullptr;
    }
};

// An ad frame from another site tries twice to get out without a tap: by window.open, and by a
// form aimed at the top page. The game page then opens a window of its own, which must reach the
// delegate.
TEST_F(HostilePageTest, WhereScriptsMayOpenWindowsOnlyThePagesOwnSiteMayWithoutATap)
{
    // Filled in after serve, because the port is known just once the server runs. The handler
    // holds it by reference and reads it when a page is requested.
    std::string ad;
    serve([&](const HttpRequest& request) {
        if (request.path == "/ad")
            return html("<script>window.open('/from-ad'); setTimeout(() => {"
                        "  const form = document.createElement('form'); form.action = '/from-ad-form'; form.target = '_top';"
                        "  document.body.appendChild(form); form.submit(); }, 100)</script>");
        return html("<iframe src='" + ad + "'></iframe><script>setTimeout(() => window.open('/from-game'), 300)</script>");
    });
    const std::string port = address("/").substr(address("/").rfind(':') + 1);
    ad = "http://localhost:" + port + "ad";
    auto configuration = WebViewConfiguration::create();
    auto preferences = std::make_shared<WebPreferences>();
    // Lets scripts open windows without a tap. The game's own request depends on this, and the
    // ad's attempts must be refused in spite of it.
    preferences->setJavaScriptCanOpenWindowsAutomatically(true);
    configuration->setPreferences(preferences);
    auto view = modernView(configuration, window->bounds());
    auto windows = std::make_shared<WindowRecorder>();
    view->setUIDelegate(windows);
    view->loadRequest(request(address("/game")));
    ASSERT_TRUE(waitUntil([&] { return !windows->windows.empty(); }));
    // Two refusals are expected, one for window.open and one for the submitted form. Waiting for
    // both keeps the check below from running before the ad has finished.
    ASSERT_TRUE(waitUntil([&] { return log->count("without the member's tap; refused") == 2; }));
    EXPECT_EQ(windows->windows, std::vector<std::string>{"/from-game"});
    EXPECT_EQ(log->count("a frame of another site asked for a window on http://localhost without the member's tap"), 2u)
        << "the line names the scheme and host only";
}

// Loads an app page and a game page side by side, ends the game's process and checks that the app
// page still answers.
TEST_F(HostilePageTest, AGamePageWhoseProcessDiesLeavesTheAppsOwnPagesStanding)
{
    serve([](const HttpRequest&) { return html("<p>alive</p>"); });
    // Made directly instead of through the helper, so that the process group can be named.
    auto appPage = LegacyWebView::create(window->bounds(), WebProcessGroup::appPages);
    window->rootViewController()->view()->addSubview(appPage);
    // A recorder of its own, so the end of one page's process cannot be counted for the other.
    auto appRecorder = std::make_shared<Recorder>();
    appPage->setDelegate(appRecorder);
    auto game = legacyPage(gameObjects(address("/")));
    ASSERT_TRUE(loaded(*appPage, address("/app")));
    ASSERT_TRUE(loaded(*game, address("/game")));

    content(*game).terminateWebProcess();
    ASSERT_TRUE(waitUntil([&] { return recorder->terminations == 1; }));
    // Gives a report for the app page time to arrive, since its absence cannot be waited for.
    runFor(0.5);
    EXPECT_EQ(appRecorder->terminations, 0);
    // Running a script proves that the page's process still works, which a missing report alone
    // would not.
    EXPECT_EQ(appPage->stringByEvaluatingJavaScriptFromString("document.body.textContent"), "alive");
    appPage->removeFromSuperview();
}

}  // namespace
}  // namespace kit::testing
