#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "tests/e2e/support/ReactNativeProgramTest.h"
#include "tests/unit/support/LoopbackHttpServer.h"

// A React Native app written by others: the screen React Native 0.81's community template starts with
// (its App.tsx, on react-native-safe-area-context and @react-native/new-app-screen), bundled by
// `talvenor bundle build` and run by the real program. It draws inside the safe area, scrolls, and its
// links do what they do in any release build: ask the development server (localhost:8081) to open them.
namespace {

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

class ReactNativeTemplateTest : public kit::testing::ReactNativeProgramTest {
protected:
    static void SetUpTestSuite() { bundleApp({{"App.tsx", templateApp}, {"index.js", templateIndex}}); }
    static void TearDownTestSuite() { forgetApp(); }

    std::optional<kit::Value> view(const std::string& name) { return find(tree(), "viewName", name); }
};

TEST_F(ReactNativeTemplateTest, ItDrawsInTheSafeAreaItsLinksAskTheDevelopmentServerAndItScrolls)
{
    kit::testing::LoopbackHttpServer devServer(
        [](const kit::testing::HttpRequest&) { return kit::testing::HttpReply{}; }, 8081);
    startApp();

    std::optional<kit::Value> title;
    ASSERT_TRUE(eventually([&] { return (title = find(tree(), "text", "Welcome to React Native")).has_value(); }))
        << ctl("tree").output;
    EXPECT_GE((*title)["frame"]["y"].get<double>(), 44) << "below the notched phone's status bar";
    ASSERT_TRUE(eventually([&] {
        const auto logo = view("RCTImageView");
        return logo && logo->value("picture", kit::Value()).is_object();
    })) << "the logo, a picture of the app's, is shown: " << ctl("tree").output;

    std::optional<kit::Value> link;
    ASSERT_TRUE(eventually([&] { return (link = find(tree(), "text", "Hello World")).has_value(); }));
    ASSERT_EQ(tap(*link, 5).status, 0);
    EXPECT_TRUE(eventually([&] {
        for (const auto& request : devServer.requests())
            if (request.path == "/open-url" && request.body.find("reactnative.dev") != std::string::npos)
                return true;
        return false;
    })) << "the link asked the development server to open it";

    // A drag up the screen scrolls the list of links.
    const auto scroll = view("RCTScrollView");
    ASSERT_TRUE(scroll);
    ASSERT_EQ(ctl("drag 187 700 187 200").status, 0);
    EXPECT_TRUE(eventually([&] {
        const auto now = view("RCTScrollView");
        return now && now->value("contentOffset", kit::Value::object()).value("y", 0.0) > 100;
    })) << ctl("tree").output;
}

}  // namespace
