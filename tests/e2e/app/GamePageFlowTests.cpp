#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/WebProcesses.h"
#include "tests/unit/support/LoopbackHttpServer.h"

// The real program, its game pages opened by a bundle through pushGameDetailPage, against pages this
// test serves on 127.0.0.1; what happened is read from the server and the program's trace.
namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;

// A bundle that opens one game page at once and reports the events and the promise in its console.
std::string bundleOpening(const kit::Value& game)
{
    return R"JS(
const events = new NativeEventEmitter(NativeModules.NativeCallReact);
for (const name of ['nativeEvent', 'navigatePersonalCenter'])
  events.addListener(name, () => console.info('event ' + name));
AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));
NativeModules.SplashScreen.hide();
NativeModules.ReactNativeModule.pushGameDetailPage(')JS" +
           game.dump() + R"JS(').then((value) => console.info('resolved ' + JSON.stringify(value)));
)JS";
}

HttpReply page(const std::string& body)
{
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    reply.body = "<!doctype html><html><head><meta charset=utf-8><title>game</title></head><body>" + body +
                 "</body></html>";
    return reply;
}

class GamePageFlowTest : public kit::testing::ProgramTest {
protected:
    void start(const kit::Value& game) { startProgram(bundleOpening(game)); }

    std::optional<HttpRequest> requestFor(const std::string& path) const
    {
        for (const auto& request : server.requests())
            if (request.path == path)
                return request;
        return std::nullopt;
    }

    LoopbackHttpServer server{[](const HttpRequest& request) -> HttpReply {
        if (request.path == "/messages.html")
            return page("<script>setTimeout(() => { window.webkit.messageHandlers.popToUp.postMessage('up');"
                        " window.webkit.messageHandlers.resetToLogin.postMessage('login'); }, 300);</script>");
        if (request.path == "/legacy-objects.html")
            return page("<script>document.title = AppInvokeModel.getDeviceType() + ' ' + CallNative.isWebView() + ' ' +"
                        " AppInvokeModel.getMemberToken(); window['console.log']('seen ' + document.title);"
                        " setTimeout(() => AppInvokeModel.resetToLogin(), 300);</script>");
        if (request.path == "/fg.html")
            return page("<script>let n = 0; setInterval(() => { new Image().src = '/ping.png?' + n++; }, 200);</script>");
        if (request.path.starts_with("/navigating.html"))
            return page("<script>setTimeout(() => location.href = '/landed.html?token=' + AppInvokeModel.getMemberToken()"
                        " + '#' + location.search, 300);</script>");
        if (request.path == "/over.html")
            return page("<script>window.onload = () => AppInvokeModel.popToUp();</script>");
        if (request.path == "/bc-form.html")
            // The page's own script posts once (its Referer is the page's), then the form goes.
            return page("<form method=post action=/target enctype=application/x-www-form-urlencoded>"
                        "<input name=user value='甲 乙&amp;=%'><input name=amount value=100></form>"
                        "<script>fetch('/api', {method: 'POST', body: 'x=1'}).then(() => document.forms[0].submit());"
                        "</script>");
        if (request.path.rfind("/ping.png", 0) == 0)
            return HttpReply{204, {}, "", false};
        return page("<h1>" + request.path + "</h1>");
    }};
};

kit::Value game(const std::string& address, const std::string& key = "", const std::string& type = "WKWebView")
{
    return {{"blockRotation", 2}, {"gameName", "测试"}, {"gameUrl", address}, {"key", key}, {"webViewType", type}};
}

}  // namespace

TEST_F(GamePageFlowTest, AModernPageLoadsAndItsTwoMessagesReachTheBundle)
{
    start(game(server.url("/messages.html")));
    ASSERT_TRUE(eventually([&] { return saw("event navigatePersonalCenter"); })) << "no message reached the bundle";
    EXPECT_TRUE(saw("event nativeEvent"));
    EXPECT_TRUE(saw("WKWebVC_url__" + server.url("/messages.html")));
    EXPECT_TRUE(requestFor("/messages.html"));
    // With the page still open, the program stops cleanly.
    EXPECT_EQ(stop(), 0);
}

TEST_F(GamePageFlowTest, ALegacyPageLoads)
{
    start(game(server.url("/legacy.html"), "", "UIWebView"));
    ASSERT_TRUE(eventually([&] { return requestFor("/legacy.html").has_value(); }));
    EXPECT_TRUE(eventually([&] { return saw("HDWebVC_url__" + server.url("/legacy.html")); }));
}

TEST_F(GamePageFlowTest, ALegacyPagesScriptsCallItsObjectsAndResetToLoginBacksOut)
{
    kit::Value legacy = game(server.url("/legacy-objects.html"), "", "UIWebView");
    legacy["memberToken"] = "tk-8f2a91c3";
    start(legacy);
    EXPECT_TRUE(eventually([&] { return saw("seen ios true tk-8f2a91c3"); }));
    EXPECT_TRUE(saw("_______________ios"));
    EXPECT_TRUE(saw("memberToken--tk*******c3"));
    EXPECT_TRUE(eventually([&] { return saw("event navigatePersonalCenter"); }));
    // Backing out pops the page, which resolves the bundle's promise.
    EXPECT_TRUE(eventually([&] { return saw("resolved []"); }));
}

TEST_F(GamePageFlowTest, ALegacyPageComesBackWholeWhenThePagePushedOverItIsPopped)
{
    // The second page goes back as soon as it has loaded, uncovering the first.
    const kit::Value under = game(server.url("/under.html"), "", "UIWebView");
    const kit::Value over = game(server.url("/over.html"), "", "UIWebView");
    startProgram(R"JS(
AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));
NativeModules.SplashScreen.hide();
NativeModules.ReactNativeModule.pushGameDetailPage(')JS" + under.dump() + R"JS(');
NativeModules.ReactNativeModule.pushGameDetailPage(')JS" + over.dump() + R"JS(');
)JS");
    const auto underLoadedAfterOver = [&] {
        bool overSeen = false;
        for (const auto& request : server.requests()) {
            overSeen = overSeen || request.path == "/over.html";
            if (overSeen && request.path == "/under.html")
                return true;
        }
        return false;
    };
    EXPECT_TRUE(eventually(underLoadedAfterOver)) << "the first page did not load again after the second went";
}

TEST_F(GamePageFlowTest, ABcPageArrivesWithItsOwnAddressAsReferer)
{
    start(game(server.url("/bc.html"), "bc"));
    ASSERT_TRUE(eventually([&] { return requestFor("/bc.html").has_value(); }));
    EXPECT_EQ(requestFor("/bc.html")->header("Referer"), server.url("/bc.html"));
}

TEST_F(GamePageFlowTest, ABcPagesFormPostArrivesAsAPostWithItsBodyAndItsOwnAddressAsReferer)
{
    start(game(server.url("/bc-form.html"), "bc"));
    ASSERT_TRUE(eventually([&] { return requestFor("/target").has_value(); }));
    const auto target = requestFor("/target");
    EXPECT_EQ(target->method, "POST");
    EXPECT_EQ(target->body, "user=%E7%94%B2+%E4%B9%99%26%3D%25&amount=100");
    EXPECT_EQ(target->header("Referer"), server.url("/target"));
    EXPECT_EQ(target->header("Content-Type"), "application/x-www-form-urlencoded");
    // The page's own requests keep the page as their Referer.
    ASSERT_TRUE(requestFor("/api"));
    EXPECT_EQ(requestFor("/api")->header("Referer"), server.url("/bc-form.html"));
    // Nothing was refused and sent again without its body.
    int targets = 0;
    for (const auto& request : server.requests())
        targets += request.path == "/target";
    EXPECT_EQ(targets, 1);
}

TEST_F(GamePageFlowTest, ATokenInParametersThatAreNotJsonIsNowhereInTheLogTheTraceOrTheAppsFiles)
{
    const std::string sentinel = "SENTINEL-5b7e19d2c4";
    startProgram(R"JS(
AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));
NativeModules.SplashScreen.hide();
NativeModules.ReactNativeModule.pushGameDetailPage('{"memberToken":")JS" + sentinel + R"JS(", oops');
)JS");
    // The page without a model opens; its content line comes after the parameters' line.
    ASSERT_TRUE(eventually([&] { return saw("=============_content========"); }));
    EXPECT_TRUE(saw("游戏跳转参数--{\"memberToken\":\"SE***************c4\", oops"))
        << ::testing::PrintToString(linesWith("游戏跳转参数"));
    ASSERT_EQ(stop(), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        // The bundle is the test's own file; everything else the app wrote.
        if (!entry.is_regular_file() || entry.path().filename() == "bundle.js")
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(sentinel), std::string::npos) << entry.path();
    }
}

TEST_F(GamePageFlowTest, NoOutputOfARunNorItsCrashReportHoldsTheTokenOrAQueryValue)
{
    const std::string token = "TOKEN-5b7e19d2c4";
    const std::string queryValue = "QUERY-83e1aa";
    const std::string fragment = "FRAGMENT-77a0fe";
    output = home / "output.log";
    // A token-bearing address in the parameters and in the page's own navigation, and the token read by
    // the page. (Parameters that are not JSON have a run of their own above.)
    kit::Value legacy =
        game(server.url("/navigating.html?token=" + token + "&q=" + queryValue + "#" + fragment), "", "UIWebView");
    legacy["memberToken"] = token;
    startProgram(R"JS(
AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));
NativeModules.SplashScreen.hide();
NativeModules.ReactNativeModule.pushGameDetailPage(')JS" + legacy.dump() + R"JS(');
)JS");
    ASSERT_TRUE(eventually([&] {
        for (const auto& request : server.requests())
            if (request.path.starts_with("/landed.html?token=" + token))
                return true;
        return false;
    })) << [&] {
        std::string paths;
        for (const auto& request : server.requests())
            paths += request.path + "\n";
        return paths;
    }() << ::testing::PrintToString(linesWith("VC_"));

    // A crash now writes a report of what the app knows.
    ::kill(child, SIGSEGV);
    EXPECT_EQ(kit::testing::waitForProgram(child, std::chrono::seconds(60)), -1);
    child = 0;
    const auto reports = home / "data" / "talvenor" / "crashes";
    ASSERT_TRUE(std::filesystem::exists(reports) && !std::filesystem::is_empty(reports));

    std::size_t searched = 0;
    // WebKit's disk cache keeps the pages as they came, their addresses with them, as every browser's does
    // (in the member's own folder, 0700); whether it has written its records by the time of the crash
    // depends on the network process's timing.
    const auto pageCache = home / "cache" / "talvenor" / "web";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        if (!entry.is_regular_file() || entry.path().filename() == "bundle.js" ||
            entry.path().string().starts_with(pageCache.string() + "/"))
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (const auto& secret : {token, queryValue, fragment}) {
            const auto found = bytes.find(secret);
            EXPECT_EQ(found, std::string::npos)
                << secret << " in " << entry.path() << ": " << bytes.substr(found < 200 ? 0 : found - 200, 300);
        }
        ++searched;
    }
    // The output, the trace and the crash report at least.
    EXPECT_GE(searched, 3u);
}

TEST_F(GamePageFlowTest, AnFyAddressArrivesEncodedAgain)
{
    start(game(server.url("/fy/%E6%B8%B8.html"), "fy"));
    EXPECT_TRUE(eventually([&] { return requestFor("/fy/%25E6%25B8%25B8.html").has_value(); }))
        << "requests: " << server.requests().size();
}

TEST_F(GamePageFlowTest, AnFgPageCarriesTheMarkerOnTheRequestsAfterTheFirst)
{
    // The marker is added once the page has answered for its user agent, so some early pings may lack it.
    start(game(server.url("/fg.html"), "fg"));
    const auto marked = [&] {
        for (const auto& request : server.requests())
            if (request.path.rfind("/ping.png", 0) == 0 &&
                request.header("User-Agent").value_or("").find("Browser_Type/Android_APP") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(eventually(marked));
    ASSERT_TRUE(requestFor("/fg.html"));
    EXPECT_EQ(requestFor("/fg.html")->header("User-Agent").value_or("").find("Browser_Type/Android_APP"),
              std::string::npos);
}

TEST_F(GamePageFlowTest, AnUnreachableAddressPutsUpThePlaceholder)
{
    start(game("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()) + "/"));
    EXPECT_TRUE(eventually([&] { return saw("false 加载失败原因："); }));
}

TEST_F(GamePageFlowTest, AKilledWebProcessPutsUpThePlaceholder)
{
    start(game(server.url("/game.html")));
    ASSERT_TRUE(eventually([&] { return requestFor("/game.html").has_value(); }));
    std::vector<pid_t> processes;
    ASSERT_TRUE(eventually([&] {
        processes = kit::testing::webContentProcesses();
        return std::all_of(processes.begin(), processes.end(), kit::testing::hasLoadedOurExtension);
    }));
    ASSERT_FALSE(processes.empty());
    for (pid_t process : processes)
        ::kill(process, SIGKILL);
    EXPECT_TRUE(eventually([&] { return saw("false 加载失败原因："); }));
}
