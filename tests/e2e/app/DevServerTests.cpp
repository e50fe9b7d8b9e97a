#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include "platform/foundation/URLSession.h"
#include "tests/e2e/support/ReactNativeProgramTest.h"
#include "tests/unit/script/views/SolidPng.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/TemporaryDirectory.h"

// A station developer's loop: `talvenor bundle serve` runs Metro's development server for the app's
// directory, and `talvenor run --development --dev-server` loads its bundle from it, waiting with the
// launch screen up for as long as the server is not there.
namespace {

using kit::testing::TemporaryDirectory;

constexpr const char* appSource = R"JS(
import React from 'react';
import {AppRegistry, Image, NativeModules, Text, View} from 'react-native';

console.log('scriptURL ' + NativeModules.SourceCode.scriptURL);

function Screen() {
  return (
    <View style={{flex: 1, paddingTop: 100, backgroundColor: '#ffffff'}}>
      <Text>Served by Metro</Text>
      <Image testID="served" source={require('./red.png')} style={{width: 40, height: 40}}
        onLoad={(event) => console.log('loaded picture ' + JSON.stringify(event.nativeEvent))} />
      <Image testID="toolchain" source={require('react-native/Libraries/LogBox/UI/LogBoxImages/close.png')}
        style={{width: 20, height: 20}} onLoad={() => console.log('loaded toolchain picture')} />
    </View>
  );
}

AppRegistry.registerComponent('TALVENOR', () => Screen);
NativeModules.SplashScreen.hide();
)JS";

// The app's directory, for the whole suite.
TemporaryDirectory*& appFolder()
{
    static TemporaryDirectory* folder = nullptr;
    return folder;
}

// The text of a GET from 127.0.0.1, with its status; none when nothing answered in time.
std::optional<std::pair<long, std::string>> fetch(const std::string& address)
{
    auto answer = std::make_shared<std::promise<std::optional<std::pair<long, std::string>>>>();
    auto future = answer->get_future();
    kit::URLRequest request(*kit::URL::parse(address));
    request.maximumBodyBytes = 0;
    kit::URLSession::shared()
        ->dataTask(request, [answer](std::string data, std::optional<kit::HTTPURLResponse> response, auto) {
            answer->set_value(response ? std::optional(std::pair(response->statusCode, std::move(data))) : std::nullopt);
        })
        ->resume();
    // Metro makes the app's first bundle while the request waits.
    if (future.wait_for(std::chrono::minutes(2)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

// Node.js under a `talvenor bundle serve` that is running: its only child.
pid_t serverOf(pid_t serve)
{
    std::ifstream children("/proc/" + std::to_string(serve) + "/task/" + std::to_string(serve) + "/children");
    pid_t node = 0;
    return children >> node ? node : 0;
}

class DevServerTest : public kit::testing::ReactNativeProgramTest {
protected:
    static void SetUpTestSuite()
    {
        appFolder() = new TemporaryDirectory;
        TemporaryDirectory::write(*appFolder() / "index.js", appSource);
        TemporaryDirectory::write(*appFolder() / "red.png", kit::testing::solidPng(8, 8, 1, 0, 0));
        // The runs load the server's bundle, never the one beside them.
        TemporaryDirectory::write(*appFolder() / "unused.jsbundle", "throw new Error('the file bundle ran');");
        useBundle(*appFolder() / "unused.jsbundle");
    }
    static void TearDownTestSuite()
    {
        forgetApp();
        delete appFolder();
    }

    void TearDown() override
    {
        stopServer();
        ReactNativeProgramTest::TearDown();
    }

    void startServer()
    {
        serverLog = home / "serve.txt";
        serve = kit::testing::spawnInHome(home.path(), {TALVENOR_BINARY, "bundle", "serve", appFolder()->path().string(),
                                                        "--port", std::to_string(port)},
                                          serverLog);
        ASSERT_GT(serve, 0);
    }
    bool serverIsReady() const
    {
        return TemporaryDirectory::read(serverLog).find("talvenor bundle serve: ready at " + server()) != std::string::npos;
    }
    // Asks it to stop as Ctrl-C does: its exit status.
    int stopServer()
    {
        if (serve <= 0)
            return -1;
        ::kill(serve, SIGTERM);
        const int status = kit::testing::waitForProgram(serve, std::chrono::seconds(60));
        serve = 0;
        return status;
    }
    std::string server() const { return "http://127.0.0.1:" + std::to_string(port); }
    void startRun() { startProgram(bundle(), true, {"--development", "--dev-server", server()}); }
    bool drewTheApp() const { return find(tree(), "text", "Served by Metro").has_value(); }
    // Whether the launch screen is up, as the trace last said; none before it said.
    std::optional<bool> splashShown() const
    {
        std::optional<bool> shown;
        for (const auto& entry : traced())
            if (entry.value("type", "") == "splash")
                shown = entry["shown"].get<bool>();
        return shown;
    }

    const int port = kit::testing::LoopbackHttpServer::closedPort();
    std::filesystem::path serverLog;
    pid_t serve = 0;
};

TEST_F(DevServerTest, ServeAnswersOnLoopbackWithTheAppsBundleAndSigtermLeavesNothingOfItsGroup)
{
    startServer();
    ASSERT_TRUE(eventually([&] { return serverIsReady(); })) << TemporaryDirectory::read(serverLog);
    const pid_t node = serverOf(serve);
    ASSERT_GT(node, 0);

    const auto status = fetch(server() + "/status");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, std::pair(200L, std::string("packager-status:running")));
    const auto served = fetch(server() + "/index.bundle?platform=ios&dev=true");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->first, 200) << served->second.substr(0, 500);
    EXPECT_NE(served->second.find("__fbBatchedBridge"), std::string::npos);
    EXPECT_NE(served->second.find("Served by Metro"), std::string::npos);
    // Metro's workers have started by now: the bundle was transformed.
    EXPECT_EQ(::kill(-node, 0), 0) << "the server's group";

    EXPECT_EQ(stopServer(), 0) << TemporaryDirectory::read(serverLog);
    errno = 0;
    EXPECT_EQ(::kill(-node, 0), -1) << "something of the server's group outlived it";
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(DevServerTest, ADevelopmentRunDrawsTheServersBundleWithItsPicturesFromTheServer)
{
    startServer();
    ASSERT_TRUE(eventually([&] { return serverIsReady(); })) << TemporaryDirectory::read(serverLog);
    startRun();
    ASSERT_TRUE(eventually([&] { return drewTheApp(); }, 120)) << ctl("tree").output;
    EXPECT_EQ(consoleLinesWith("scriptURL " + server() + "/index.bundle?platform=ios&dev=true"), 1u);
    ASSERT_TRUE(eventually([&] { return consoleLinesWith("loaded picture") == 1; }));
    EXPECT_NE(linesWith("loaded picture")[0].find(server() + "/assets/red.png"), std::string::npos)
        << linesWith("loaded picture")[0];
    // A picture of a package in the toolchain's node_modules, outside the app's folder.
    EXPECT_TRUE(eventually([&] { return consoleLinesWith("loaded toolchain picture") == 1; }));
    EXPECT_FALSE(saw("the file bundle ran"));
}

TEST_F(DevServerTest, ARunStartedBeforeTheServerWaitsOnTheLaunchScreenThenStartsTheApp)
{
    startRun();
    const std::string unreachable = "the dev server at " + server() + " cannot be reached";
    ASSERT_TRUE(eventually([&] { return saw(unreachable); }));
    EXPECT_NE(linesWith(unreachable)[0].find("trying again"), std::string::npos);
    ASSERT_TRUE(eventually([&] { return splashShown().has_value(); }));
    EXPECT_TRUE(*splashShown()) << "the launch screen stays while the server is not up";
    EXPECT_FALSE(drewTheApp());

    startServer();
    ASSERT_TRUE(eventually([&] { return drewTheApp(); }, 120)) << ctl("tree").output;
    EXPECT_EQ(linesWith(unreachable).size(), 1u) << "said once, however many times it asked";
    EXPECT_TRUE(saw("the dev server at " + server() + " answers now"));
    EXPECT_EQ(splashShown(), false) << "the bundle took the launch screen down";
}

// Fast Refresh: an edit saved in the served app shows in the running one, its state kept.
constexpr const char* counterApp = R"JS(
import React, {useState} from 'react';
import {Pressable, Text, View} from 'react-native';

export default function Counter() {
  const [count, setCount] = useState(0);
  return (
    <View style={{flex: 1, paddingTop: 100, backgroundColor: '#ffffff'}}>
      <Text>Version A</Text>
      <Pressable testID="more" onPress={() => setCount(count + 1)} style={{height: 60}}>
        <Text>count {count}</Text>
      </Pressable>
    </View>
  );
}
)JS";

constexpr const char* counterEntry = R"JS(
import {AppRegistry, NativeModules} from 'react-native';
import Counter from './Counter';

console.log('entry A');

AppRegistry.registerComponent('TALVENOR', () => Counter);
NativeModules.SplashScreen.hide();
)JS";

class FastRefreshTest : public DevServerTest {
protected:
    static void SetUpTestSuite()
    {
        appFolder() = new TemporaryDirectory;
        TemporaryDirectory::write(*appFolder() / "index.js", counterEntry);
        TemporaryDirectory::write(*appFolder() / "Counter.js", counterApp);
        TemporaryDirectory::write(*appFolder() / "unused.jsbundle", "throw new Error('the file bundle ran');");
        useBundle(*appFolder() / "unused.jsbundle");
    }
};

TEST_F(FastRefreshTest, ASavedEditShowsInTheRunningAppWithTheCountersStateKept)
{
    startServer();
    ASSERT_TRUE(eventually([&] { return serverIsReady(); })) << TemporaryDirectory::read(serverLog);
    startRun();
    ASSERT_TRUE(eventually([&] { return find(tree(), "text", "Version A").has_value(); }, 120)) << ctl("tree").output;
    for (int press = 1; press <= 2; ++press) {
        ASSERT_EQ(tap(*find(tree(), "testID", "more")).status, 0);
        ASSERT_TRUE(eventually([&] { return find(tree(), "text", "count " + std::to_string(press)).has_value(); }));
    }

    std::string edited = counterApp;
    edited.replace(edited.find("Version A"), 9, "Version B");
    TemporaryDirectory::write(*appFolder() / "Counter.js", edited);
    EXPECT_TRUE(eventually([&] { return find(tree(), "text", "Version B").has_value(); }, 120)) << ctl("tree").output;
    EXPECT_TRUE(find(tree(), "text", "count 2")) << "the counter kept its state";
}

TEST_F(FastRefreshTest, AnEditFastRefreshCannotApplyReloadsTheWholeBundle)
{
    startServer();
    ASSERT_TRUE(eventually([&] { return serverIsReady(); })) << TemporaryDirectory::read(serverLog);
    startRun();
    ASSERT_TRUE(eventually([&] { return find(tree(), "text", "count 0").has_value(); }, 120)) << ctl("tree").output;
    ASSERT_EQ(tap(*find(tree(), "testID", "more")).status, 0);
    ASSERT_TRUE(eventually([&] { return find(tree(), "text", "count 1").has_value(); }));

    // The entry file registers the app: no component of its own to refresh in place.
    std::string edited = counterEntry;
    edited.replace(edited.find("entry A"), 7, "entry B");
    TemporaryDirectory::write(*appFolder() / "index.js", edited);
    EXPECT_TRUE(eventually([&] { return consoleLinesWith("entry B") == 1; }, 120));
    EXPECT_TRUE(eventually([&] { return find(tree(), "text", "count 0").has_value(); })) << "a new start, its state new";
    EXPECT_TRUE(saw("reloading the script bundle"));
}

}  // namespace
