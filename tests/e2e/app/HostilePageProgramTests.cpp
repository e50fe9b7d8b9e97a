/*
 * Starts the program on game pages that misbehave by script, and checks what reaches the member,
 * the app and the desktop. One test floods the app with requests to open other apps and with log
 * lines; the other puts a frame from a second site inside the game. Both run once as UIWebView and
 * once as WKWebView, and read the results from the trace, the server's requests or a file written
 * by a handler app. Each pass stops the program and removes its trace, because the next one counts
 * events afresh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/unit/support/LoopbackHttpServer.h"

// The real program with a game page that asks, by script alone and over and over, for other apps and
// floods the app: a member's desktop with a handler app of the test's own for one scheme.
namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;

// Asks for four addresses of other schemes, then 15 times by navigation and 15 times by call for
// the test's own scheme, each numbered so that no two are alike. The 300,000 log lines have only
// three different texts. The last line is due 1100 ms after the flood, so seeing it means that
// everything before it has been sent.
constexpr char hostilePage[] = R"(<!doctype html><meta charset=utf-8><title>game</title><script>
setTimeout(() => {
  for (const address of ['smb://host/share', 'trash:///', 'recent:///', 'file:///etc/passwd'])
    location.href = address;
  for (let i = 0; i < 15; ++i) location.href = 'talvenor-e2e://launch/' + i;
  for (let i = 0; i < 15; ++i) AppInvokeModel.weakUpThirdApp('talvenor-e2e://wake/' + i);
  for (let i = 0; i < 300000; ++i) window['console.log']('flood ' + (i % 3));
  // A page may log again a second later.
  setTimeout(() => window['console.log']('page done'), 1100);
}, 300);
</script>)";

class HostilePageProgramTest : public kit::testing::ProgramTest {
protected:
    // A handler app for talvenor-e2e: addresses, which writes down what it was given.
    void installHandler()
    {
        const auto handler = home / "record-address";
        {
            // The inner block closes the script before anything can run it: Linux refuses to
            // execute a file that is still open for writing.
            std::ofstream script(handler);
            // Appending keeps a line for each launch. The path stands in single quotes in the
            // shell, so it must not contain one itself.
            script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << received().string() << "'\n";
        }
        std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(home / "data" / "applications");
        std::filesystem::create_directories(home / "config");
        std::ofstream(home / "data" / "applications" / "talvenor-e2e-handler.desktop")
            << "[Desktop Entry]\nType=Application\nName=Talvenor e2e handler\nExec=" << handler.string()
            << " %u\nMimeType=x-scheme-handler/talvenor-e2e;\nNoDisplay=true\n";
        // The desktop entry only says that the app can open the scheme; this makes it the default,
        // so a launch would go straight to it.
        std::ofstream(home / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/talvenor-e2e=talvenor-e2e-handler.desktop\n";
    }
    // Nothing but the handler script creates this file, so its absence means that the handler
    // never ran.
    std::filesystem::path received() const { return home / "received-addresses"; }

    // Returns copies in the order of the trace. An entry without a type counts as "" and so
    // matches no named type.
    std::vector<kit::Value> events(const std::string& type) const
    {
        std::vector<kit::Value> found;
        for (const auto& entry : traced())
            if (entry.value("type", "") == type)
                found.push_back(entry);
        return found;
    }

    LoopbackHttpServer server{[](const HttpRequest&) {
        HttpReply reply;
        reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        reply.body = hostilePage;
        return reply;
    }};
};

TEST_F(HostilePageProgramTest, APageAskingForAppsByItselfGetsOneQuestionAndLaunchesNothing)
{
    // One installation serves both passes, and the received file is not cleared between them.
    installHandler();
    for (const char* type : {"UIWebView", "WKWebView"}) {
        SCOPED_TRACE(type);
        const kit::Value game = {{"blockRotation", 2}, {"gameName", "测试"}, {"gameUrl", server.url("/")},
                                 {"key", ""}, {"webViewType", type}, {"memberToken", "tk-8f2a91c3"}};
        startProgram(R"JS(
AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));
NativeModules.SplashScreen.hide();
NativeModules.ReactNativeModule.pushGameDetailPage(')JS" + game.dump() + "');\n");
        ASSERT_TRUE(eventually([&] { return !events("alert").empty(); })) << "the member was never asked";
        if (std::string(type) == "UIWebView") {
            // What the page asked afterwards, while the question was open, is dropped. (The modern view's
            // engine keeps only the last of navigations started in one go.)
            EXPECT_TRUE(eventually([&] { return saw("further requests are dropped"); }));
            // Waiting for the page's last line puts all its requests before the count of alerts
            // below.
            ASSERT_TRUE(eventually([&] { return saw("[page] page done"); }));
        }
        const auto alerts = events("alert");
        // The script makes 4 + 15 + 15 = 34 requests and one question may come of them. This is an
        // assertion because alerts[0] is read next.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]["title"], "提示");
        EXPECT_EQ(alerts[0]["message"], "网页请求打开其他应用（talvenor-e2e:）链接，是否打开？");
        EXPECT_EQ(alerts[0]["actions"], kit::Value::parse(R"(["取消", "打开"])"));
        // The test never answers the question, so a launch here would have happened without
        // consent.
        EXPECT_TRUE(events("openURL").empty()) << "nothing is launched without the member";
        EXPECT_FALSE(std::filesystem::exists(received()));
        EXPECT_TRUE(linesWith("main thread has not answered").empty()) << "the flood stalled the main thread";
        // The question is still open at this point, and the program must exit normally all the
        // same.
        EXPECT_EQ(stop(), 0);
        std::filesystem::remove(trace());
    }
}

// A game page with an ad's frame of another site that tries, without the member, to put a page of its
// own in the game's place three ways and to call the app; then the game's own document calls the app
// and the game's own frame takes the page elsewhere, as games do.
constexpr char adFrame[] = R"(<!doctype html><script>
setTimeout(() => {
  window.open('/replaced-open');
  const form = document.createElement('form');
  form.action = '/replaced-form';
  form.target = '_top';
  document.body.appendChild(form);
  form.submit();
  const link = document.createElement('a');
  link.href = '/replaced-click';
  link.target = '_blank';
  document.body.appendChild(link);
  link.click();
  try { window.webkit.messageHandlers.resetToLogin.postMessage('ad'); } catch (e) {}
  setTimeout(() => parent.postMessage('done', '*'), 500);
}, 300);
</script>)";

// The steps form a chain: the ad makes its attempts and 500 ms later posts 'done' to the game; the
// game then calls the app and adds its own frame, which moves the whole page to /own-navigation.
// Once that last request arrives, the ad has had its turn.
TEST_F(HostilePageProgramTest, AnAdFrameOfAnotherSiteCannotReplaceTheGameOrCallTheApp)
{
    // The server's handler uses these three by reference. They are declared before the server so
    // that they are destroyed after it.
    std::mutex mutex;
    std::vector<std::string> requested;
    std::string ad;
    LoopbackHttpServer site([&](const HttpRequest& request) {
        {
            std::lock_guard lock(mutex);
            requested.push_back(request.path);
        }
        HttpReply reply;
        reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        // The ad's three targets fall through to the last branch and would get a working page, so
        // a replacement would succeed if it were let through.
        if (request.path == "/ad")
            reply.body = adFrame;
        else if (request.path == "/own-frame")
            reply.body = "<script>top.location = '/own-navigation'</script>";
        else if (request.path == "/game")
            reply.body = "<iframe src='" + ad + "'></iframe><script>"
                         "addEventListener('message', () => {"
                         "  try { window.webkit.messageHandlers.resetToLogin.postMessage('game'); } catch (e) {}"
                         "  const own = document.createElement('iframe'); own.src = '/own-frame'; document.body.appendChild(own);"
                         "});</script>";
        else
            reply.body = "<p>" + request.path + "</p>";
        return reply;
    });
    // The ad comes from "localhost", another site than the game's "127.0.0.1".
    const std::string port = site.url("/").substr(site.url("/").rfind(':') + 1);
    // The port is known only once the server exists, so the address is filled in here, before the
    // first program can ask for /game.
    ad = "http://localhost:" + port + "ad";
    // Takes the lock for one look at a time, so that polling leaves the handler free to record
    // requests in between.
    const auto wasRequested = [&](const std::string& path) {
        std::lock_guard lock(mutex);
        return std::find(requested.begin(), requested.end(), path) != requested.end();
    };
    for (const char* type : {"UIWebView", "WKWebView"}) {
        SCOPED_TRACE(type);
        {
            std::lock_guard lock(mutex);
            // Without this, /own-navigation from the first pass would end the second pass's wait
            // at once.
            requested.clear();
        }
        const kit::Value game = {{"blockRotation", 2}, {"gameName", "测试"}, {"gameUrl", site.url("/game")},
                                 {"key", ""}, {"webViewType", type}, {"memberToken", "tk-8f2a91c3"}};
        startProgram(R"JS(
AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));
NativeModules.SplashScreen.hide();
NativeModules.ReactNativeModule.pushGameDetailPage(')JS" + game.dump() + "');\n");
        ASSERT_TRUE(eventually([&] { return wasRequested("/own-navigation"); })) << "the game's own frame still leads";
        for (const char* path : {"/replaced-open", "/replaced-form", "/replaced-click"})
            EXPECT_FALSE(wasRequested(path)) << path;
        // The server sees only requests that were sent; the trace would also show a load that was
        // stopped earlier.
        EXPECT_TRUE(linesWith("/replaced-").empty()) << "no page of the ad's was even asked to load";
        if (std::string(type) == "WKWebView") {
            ASSERT_TRUE(eventually([&] { return !events("event").empty() && saw("ignored: the app answers only"); }));
            EXPECT_TRUE(eventually([&] { return saw("posted to the app's message handler \"resetToLogin\""); }));
            std::size_t accountViews = 0;
            for (const auto& event : events("event"))
                accountViews += event.value("name", "") == "navigatePersonalCenter";
            // The ad and the game post to the same handler, so 2 would mean that the ad's call was
            // answered as well.
            EXPECT_EQ(accountViews, 1u) << "the game's own call is answered, the ad's is not";
        }
        EXPECT_EQ(stop(), 0);
        std::filesystem::remove(trace());
    }
}

}  // namespace
