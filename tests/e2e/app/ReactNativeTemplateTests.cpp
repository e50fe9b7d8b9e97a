#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/SessionBus.h"
#include "tests/e2e/support/ShellCommand.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/PrivateBus.h"
#include "tests/unit/support/TemporaryDirectory.h"

// A React Native app written by others: the screen React Native 0.81's community template starts with
// (its App.tsx, on react-native-safe-area-context and @react-native/new-app-screen), bundled by
// `talvenor bundle build` and run by the real program. It draws inside the safe area, scrolls, and its
// links do what they do in any release build: ask the development server (localhost:8081) to open them.
namespace {

using kit::testing::TemporaryDirectory;

constexpr const char* appId = "org.talvenor.TemplateTest";

constexpr const char* templateApp = R"TSX(import { NewAppScreen } from '@react-native/new-app-screen';
import { StatusBar, StyleSheet, useColorScheme, View } from 'react-native';
import { SafeAreaProvider, useSafeAreaInsets } from 'react-native-safe-area-context';

function App() {
  const isDarkMode = useColorScheme() === 'dark';
  return (
    <SafeAreaProvider>
      <StatusBar barStyle={isDarkMode ? 'light-content' : 'dark-content'} />
      <AppContent />
    </SafeAreaProvider>
  );
}

function AppContent() {
  const safeAreaInsets = useSafeAreaInsets();
  return (
    <View style={styles.container}>
      <NewAppScreen templateFileName="App.tsx" safeAreaInsets={safeAreaInsets} />
    </View>
  );
}

const styles = StyleSheet.create({
  container: {
    flex: 1,
  },
});

export default App;
)TSX";

// The template's entry, registered under the app's root component; as every bundle the shell runs, it
// takes the launch screen down, which waits for that.
constexpr const char* templateIndex = R"JS(import { AppRegistry, NativeModules } from 'react-native';
import App from './App';

AppRegistry.registerComponent('TALVENOR', () => App);
setTimeout(() => NativeModules.SplashScreen.hide(), 0);
)JS";

kit::testing::CommandResult ctl(const std::string& arguments)
{
    return kit::testing::runShellCommand(std::string(TALVENOR_BINARY) + " ctl --app " + appId + " " + arguments);
}

std::optional<kit::Value> find(const kit::Value& node, const std::string& key, const std::string& value)
{
    if (!node.is_object())
        return std::nullopt;
    if (node.value(key, "") == value)
        return node;
    for (const auto& subview : node.value("subviews", kit::Value::array()))
        if (auto found = find(subview, key, value))
            return found;
    return std::nullopt;
}

std::optional<kit::Value> findViewName(const kit::Value& node, const std::string& name)
{
    return find(node, "viewName", name);
}

class ReactNativeTemplateTest : public kit::testing::ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        app_ = new TemporaryDirectory;
        std::filesystem::create_directories(*app_ / "app");
        TemporaryDirectory::write(*app_ / "app" / "App.tsx", templateApp);
        TemporaryDirectory::write(*app_ / "app" / "index.js", templateIndex);
        const auto built = kit::testing::runShellCommand(std::string(TALVENOR_BINARY) + " bundle build "
                                                         + (*app_ / "app").string() + " --out "
                                                         + (*app_ / "out" / "main.jsbundle").string());
        if (built.status != 0)
            buildOutput_ = new std::string(built.output);
    }
    static void TearDownTestSuite()
    {
        delete app_;
        delete buildOutput_;
    }

    void SetUp() override
    {
        ASSERT_FALSE(buildOutput_) << "the template did not bundle: " << *buildOutput_;
        ASSERT_FALSE(testBus.address().empty()) << "dbus-daemon did not start";
        kit::testing::useSessionBus(testBus.address());
        infoEntries = std::string("<key>CFBundleIdentifier</key><string>") + appId + "</string>";
    }
    void TearDown() override
    {
        stop();
        kit::testing::useNoSessionBus();
    }

    // Runs the bundle where Metro put it, beside its pictures.
    void startTemplate()
    {
        auto arguments = prepareRun("");
        for (size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == "--bundle")
                arguments[i + 1] = (*app_ / "out" / "main.jsbundle").string();
        arguments.push_back("--development");
        child = kit::testing::spawnProgram(home.path(), arguments, output);
        ASSERT_GT(child, 0);
    }

    kit::Value tree()
    {
        const auto answer = ctl("tree");
        return answer.status == 0 ? kit::Value::parse(answer.output, nullptr, false) : kit::Value();
    }

    static inline TemporaryDirectory* app_ = nullptr;
    static inline std::string* buildOutput_ = nullptr;
    TemporaryDirectory services;
    kit::testing::PrivateBus testBus{services.path()};
};

TEST_F(ReactNativeTemplateTest, ItDrawsInTheSafeAreaItsLinksAskTheDevelopmentServerAndItScrolls)
{
    kit::testing::LoopbackHttpServer devServer(
        [](const kit::testing::HttpRequest&) { return kit::testing::HttpReply{}; }, 8081);
    startTemplate();

    std::optional<kit::Value> title;
    ASSERT_TRUE(eventually([&] { return (title = find(tree(), "text", "Welcome to React Native")).has_value(); }))
        << ctl("tree").output;
    EXPECT_GE((*title)["frame"]["y"].get<double>(), 44) << "below the notched phone's status bar";
    ASSERT_TRUE(eventually([&] {
        const auto logo = findViewName(tree(), "RCTImageView");
        return logo && logo->value("picture", kit::Value()).is_object();
    })) << "the logo, a picture of the app's, is shown: " << ctl("tree").output;

    std::optional<kit::Value> link;
    ASSERT_TRUE(eventually([&] { return (link = find(tree(), "text", "Hello World")).has_value(); }));
    const auto& frame = (*link)["frame"];
    ASSERT_EQ(ctl("tap " + std::to_string(frame["x"].get<double>() + 5) + " "
                  + std::to_string(frame["y"].get<double>() + frame["height"].get<double>() / 2))
                  .status,
              0);
    EXPECT_TRUE(eventually([&] {
        for (const auto& request : devServer.requests())
            if (request.path == "/open-url" && request.body.find("reactnative.dev") != std::string::npos)
                return true;
        return false;
    })) << "the link asked the development server to open it";

    // A drag up the screen scrolls the list of links.
    const auto scroll = findViewName(tree(), "RCTScrollView");
    ASSERT_TRUE(scroll);
    ASSERT_EQ(ctl("drag 187 700 187 200").status, 0);
    EXPECT_TRUE(eventually([&] {
        const auto now = findViewName(tree(), "RCTScrollView");
        return now && now->value("contentOffset", kit::Value::object()).value("y", 0.0) > 100;
    })) << ctl("tree").output;
}

}  // namespace
