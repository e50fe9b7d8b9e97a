#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/Value.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/SessionBus.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/PrivateBus.h"

// A WebDriver client's plain HTTP calls to WebKitWebDriver (Debian's webkit2gtk-driver), which starts the
// real program in a development run with --automation and drives its game page: a session, a page of
// the test's server, an element found and clicked, the page's answer, a screenshot.
//
// WebKitGTK 6.0 answers the mouse's simulated input (element click, pointer actions) with "unsupported
// operation" for the app's pages, so the element is clicked through the page's script, which WebDriver's
// "execute" runs. The program runs without a session bus, and on one of the test's own, where it joins
// the bus before it launches.
namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;

constexpr char lobby[] = "AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));\n"
                         "NativeModules.SplashScreen.hide();\n";

struct Answer {
    long status = 0;
    kit::Value value;
};

class WebDriverTest : public kit::testing::ProgramTest {
protected:
    void SetUp() override
    {
        // The driver hands its environment, and with it the test's home, to the program it starts.
        driver = kit::testing::spawnInHome(home.path(), {"WebKitWebDriver", "--port=" + std::to_string(port)});
        ASSERT_GT(driver, 0) << "WebKitWebDriver is not installed (scripts/deps installs webkit2gtk-driver)";
        ASSERT_TRUE(eventually([&] {
            const auto status = call("GET", "/status").value;
            return status.is_object() && status.value("ready", false);
        }));
    }
    void TearDown() override
    {
        if (driver > 0) {
            ::kill(-driver, SIGTERM);
            ::waitpid(driver, nullptr, 0);
        }
    }

    Answer call(const std::string& method, const std::string& path, const kit::Value& body = nullptr)
    {
        kit::URLRequest request(*kit::URL::parse("http://127.0.0.1:" + std::to_string(port) + path));
        request.method = method;
        if (!body.is_null()) {
            request.body = body.dump();
            request.setValue("application/json", "Content-Type");
        }
        Answer answer;
        bool done = false;
        kit::URLSession::shared()
            ->dataTask(
                request,
                [&](std::string data, std::optional<kit::HTTPURLResponse> response, std::optional<kit::URLError>) {
                    kit::MainQueue::async([&, data = std::move(data), code = response ? response->statusCode : 0] {
                        answer.status = code;
                        const auto parsed = kit::Value::parse(data, nullptr, false);
                        answer.value = parsed.is_object() ? parsed.value("value", kit::Value()) : kit::Value();
                        done = true;
                    });
                })
            ->resume();
        eventually([&] { return done; });
        return answer;
    }

    Answer newSession(std::vector<std::string> options)
    {
        // Automation is for development runs only.
        auto arguments = prepareRun(lobby);
        arguments.push_back("--development");
        arguments.insert(arguments.end(), options.begin(), options.end());
        return call(
            "POST", "/session",
            {{"capabilities",
              {{"alwaysMatch",
                {{"browserName", "Talvenor"},
                 {"webkitgtk:browserOptions", {{"binary", TALVENOR_BINARY}, {"args", arguments}}}}}}}});
    }

    const int port = LoopbackHttpServer::closedPort();
    pid_t driver = 0;
    LoopbackHttpServer server{[](const HttpRequest&) {
        HttpReply reply;
        reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        reply.body = "<!doctype html><title>waiting</title>"
                     "<button id=go onclick=\"document.title = 'clicked'\">go</button>";
        return reply;
    }};
};

// The app on a session bus of the test's own, which the driver hands to the program it starts.
class WebDriverOnASessionBusTest : public WebDriverTest {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        kit::testing::useSessionBus(bus.address());
        infoEntries = std::string("<key>CFBundleIdentifier</key><string>") + appId + "</string>";
        WebDriverTest::SetUp();
    }
    void TearDown() override
    {
        WebDriverTest::TearDown();
        kit::testing::useNoSessionBus();
    }

    static constexpr const char* appId = "org.talvenor.WebDriverTest";
    kit::testing::PrivateBus bus;
};

TEST_F(WebDriverTest, ASessionOpensAPageFindsAndClicksAnElementReadsTheAnswerAndTakesAScreenshot)
{
    const auto session = newSession({"--automation"});
    ASSERT_EQ(session.status, 200) << session.value.dump();
    EXPECT_EQ(session.value["capabilities"].value("browserName", ""), "Talvenor");
    const std::string base = "/session/" + session.value.value("sessionId", "");

    ASSERT_EQ(call("POST", base + "/url", {{"url", server.url("/game.html")}}).status, 200);
    EXPECT_EQ(call("GET", base + "/title").value, "waiting");
    const auto element = call("POST", base + "/element", {{"using", "css selector"}, {"value", "#go"}});
    ASSERT_EQ(element.status, 200) << element.value.dump();
    const auto clicked = call(
        "POST", base + "/execute/sync",
        {{"script", "arguments[0].click(); return document.title;"}, {"args", kit::Value::array({element.value})}});
    EXPECT_EQ(clicked.value, "clicked") << clicked.value.dump();
    EXPECT_EQ(call("GET", base + "/title").value, "clicked");

    const auto screenshot = call("GET", base + "/screenshot");
    ASSERT_TRUE(screenshot.value.is_string()) << screenshot.value.dump();
    EXPECT_TRUE(screenshot.value.get<std::string>().starts_with("iVBORw0KGgo")) << "a PNG, in base64";
    EXPECT_TRUE(saw("automation: a WebDriver session drives a new modern game page"));
}

TEST_F(WebDriverTest, ASessionAskingForAnUnknownContainerFailsAndTheDriverCarriesOn)
{
    const auto refused = newSession({"--automation-container", "sideways"});
    EXPECT_EQ(refused.status, 500);
    ASSERT_TRUE(refused.value.is_object()) << refused.value.dump();
    EXPECT_EQ(refused.value.value("error", ""), "session not created");
    EXPECT_TRUE(eventually([&] { return saw("a WebDriver session asked for a page in the \"sideways\" container"); }));

    const auto legacy = newSession({"--automation-container", "legacy"});
    ASSERT_EQ(legacy.status, 200) << legacy.value.dump();
    const std::string base = "/session/" + legacy.value.value("sessionId", "");
    ASSERT_EQ(call("POST", base + "/url", {{"url", server.url("/legacy.html")}}).status, 200);
    EXPECT_EQ(call("GET", base + "/title").value, "waiting");
    EXPECT_TRUE(saw("automation: a WebDriver session drives a new legacy game page"));
}

// Joining the bus, the app takes the calls queued for it before it launches; the driver's request for a
// page can arrive right then, before launching has made the navigation stack the page goes on.
TEST_F(WebDriverOnASessionBusTest, ASessionGetsItsPageAlsoWhenItComesBeforeTheAppHasLaunched)
{
    const auto session = newSession({"--automation"});
    ASSERT_EQ(session.status, 200) << session.value.dump();
    EXPECT_TRUE(saw(std::string("application: ") + appId + " on the session bus"));
    const std::string base = "/session/" + session.value.value("sessionId", "");

    ASSERT_EQ(call("POST", base + "/url", {{"url", server.url("/game.html")}}).status, 200);
    EXPECT_EQ(call("GET", base + "/title").value, "waiting");
    EXPECT_TRUE(eventually([&] { return saw("automation: a WebDriver session drives a new modern game page"); }));
}

}  // namespace
