#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/e2e/support/WebProcesses.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/TemporaryDirectory.h"

extern char** environ;

// The real program, its game pages opened by a bundle through pushGameDetailPage, against pages this
// test serves on 127.0.0.1; what happened is read from the server and the program's trace.
namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;

constexpr char infoPlist[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleShortVersionString</key><string>9.9.9</string>
<key>stationCode</key><string>e2e</string>
<key>domainOwn</key><string>http://127.0.0.1</string>
<key>CrashReporterAppId</key><string>0123456789</string>
</dict></plist>)";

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

class GamePageFlowTest : public ::testing::Test {
protected:
    void TearDown() override { stop(); }

    void start(const kit::Value& game, double seconds = 20)
    {
        kit::testing::TemporaryDirectory::write(home / "Info.plist", infoPlist);
        kit::testing::TemporaryDirectory::write(home / "bundle.js", bundleOpening(game));
        const std::vector<std::string> environment = {
            "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
            "XDG_CONFIG_HOME=" + (home / "config").string()};
        std::vector<std::string> arguments = {TALVENOR_BINARY, "run", "--headless",
                                              "--bundle", (home / "bundle.js").string(),
                                              "--info", (home / "Info.plist").string(),
                                              "--trace", trace().string(),
                                              "--exit-after", std::to_string(seconds)};
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables(environment);
        for (char** variable = environ; *variable; ++variable)
            variables.emplace_back(*variable);
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    }

    void stop()
    {
        if (child <= 0)
            return;
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        child = 0;
    }

    // Waits for the program to stop by itself; its exit status, or -1 when it was killed by a signal.
    int finish()
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        child = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path trace() const { return home / "trace.jsonl"; }

    std::vector<kit::Value> traced() const
    {
        std::vector<kit::Value> lines;
        std::ifstream file(trace());
        for (std::string line; std::getline(file, line);) {
            auto entry = kit::Value::parse(line, nullptr, false);
            if (entry.is_object())
                lines.push_back(std::move(entry));
        }
        return lines;
    }

    // Whether a console or log line of the trace holds the text.
    bool saw(const std::string& text) const
    {
        for (const auto& entry : traced())
            if (entry.value("text", "").find(text) != std::string::npos)
                return true;
        return false;
    }

    static bool eventually(const std::function<bool()>& done, double seconds = 15)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }

    std::optional<HttpRequest> requestFor(const std::string& path) const
    {
        for (const auto& request : server.requests())
            if (request.path == path)
                return request;
        return std::nullopt;
    }

    kit::testing::TemporaryDirectory home;
    pid_t child = 0;
    LoopbackHttpServer server{[](const HttpRequest& request) -> HttpReply {
        if (request.path == "/messages.html")
            return page("<script>setTimeout(() => { window.webkit.messageHandlers.popToUp.postMessage('up');"
                        " window.webkit.messageHandlers.resetToLogin.postMessage('login'); }, 300);</script>");
        if (request.path == "/legacy-objects.html")
            return page("<script>document.title = AppInvokeModel.getDeviceType() + ' ' + CallNative.isWebView() + ' ' +"
                        " AppInvokeModel.getMemberToken(); window['console.log']('seen ' + document.title);"
                        " setTimeout(() => AppInvokeModel.resetToLogin(), 300);</script>");
        if (request.path == "/fg.html")
            return page("<script>let n = 0; const ping = setInterval(() => { new Image().src = '/ping.png?' + n;"
                        " if (++n == 30) clearInterval(ping); }, 500);</script>");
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
    start(game(server.url("/messages.html")), 4);
    ASSERT_TRUE(eventually([&] { return saw("event navigatePersonalCenter"); })) << "no message reached the bundle";
    EXPECT_TRUE(saw("event nativeEvent"));
    EXPECT_TRUE(saw("WKWebVC_url__" + server.url("/messages.html")));
    EXPECT_TRUE(requestFor("/messages.html"));
    // With the page still open, the program stops cleanly.
    EXPECT_EQ(finish(), 0);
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

TEST_F(GamePageFlowTest, ABcPageArrivesWithItsOwnAddressAsReferer)
{
    start(game(server.url("/bc.html"), "bc"));
    ASSERT_TRUE(eventually([&] { return requestFor("/bc.html").has_value(); }));
    EXPECT_EQ(requestFor("/bc.html")->header("Referer"), server.url("/bc.html"));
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
    const auto processes = kit::testing::webContentProcesses();
    ASSERT_FALSE(processes.empty());
    for (pid_t process : processes)
        ::kill(process, SIGKILL);
    EXPECT_TRUE(eventually([&] { return saw("false 加载失败原因："); }));
}
