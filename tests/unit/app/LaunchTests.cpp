#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app/AppDelegate.h"
#include "common/NativeCallReact.h"
#include "platform/script/ScriptRootView.h"
#include "platform/services/PushNotificationQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "tests/unit/script/ReactNativeTestBundle.h"
#include "tests/unit/script/ScriptTestSupport.h"
#include "tests/unit/support/TemporaryDirectory.h"
#include "tests/unit/support/WaitUntil.h"

namespace {

using kit::testing::waitUntil;

constexpr const char* infoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>stationCode</key><string>s01</string>
<key>domainOwn</key><string>https://m.example.test</string>
<key>CFBundleShortVersionString</key><string>2.3.4</string>
</dict></plist>
)";

// The lobby stand-in: hands its properties (without the root tag React Native adds) to the test module
// and takes the splash down once drawn.
constexpr const char* bundle = R"JS(
AppRegistry.registerComponent('TALVENOR', () => ({rootTag, ...props}) => {
  NativeModules.ScriptTestModule.record('props', props);
  setTimeout(() => NativeModules.SplashScreen.hide(), 0);
  return h(Text, null, 'lobby');
});
)JS";

bool check(bool condition, const char* what)
{
    if (!condition)
        std::fprintf(stderr, "launch check failed: %s\n", what);
    return condition;
}

// Launches the app in this process and checks what it built; 0 when everything holds.
int launchAndCheck()
{
    kit::testing::TemporaryDirectory home;
    kit::testing::TemporaryDirectory::write(home / "Info.plist", infoPlist);
    kit::testing::TemporaryDirectory::write(home / "main.jsbundle", kit::testing::harnessBundle(bundle));
    setenv("TALVENOR_INFO_PLIST", (home / "Info.plist").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    auto recorder = kit::testing::ScriptRecorder::startFresh();

    auto app = AppDelegate::create(home / "main.jsbundle");
    auto& application = kit::Application::shared();
    application.setDelegate(app);
    const kit::Value push = {{"aps", {{"alert", "开奖了"}}}};
    const kit::Value options = {{kit::UIApplicationLaunchOptionsRemoteNotificationKey, push}};
    // Returns once the bundle has taken the splash down.
    const bool launched = app->didFinishLaunching(application, options);
    waitUntil([&] { return recorder->count("props") > 0; });

    const kit::Value expected = {{"stationCode", "s01"},
                                 {"domainOwn", "https://m.example.test"},
                                 {"phoneId", kit::Device::currentDevice().identifierForVendor()},
                                 {"appVersion", "2.3.4"}};
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(app->window()->rootViewController());
    auto rootView = navigation
        ? std::dynamic_pointer_cast<kit::ScriptRootView>(navigation->viewControllers().front()->view())
        : nullptr;
    const auto pending = kit::PushNotificationQueue::shared().drain();
    bool ok = check(launched, "launch reports success");
    ok = check(app->blockRotation() == 2, "portrait lock") && ok;
    ok = check(application.statusBarStyle() == kit::UIStatusBarStyleLightContent, "light status bar") && ok;
    ok = check(app->launchOptions() == options, "launch options kept") && ok;
    ok = check(kit::Window::keyWindow() == app->window(), "the window is key") && ok;
    ok = check(navigation && navigation->isNavigationBarHidden(), "navigation bar hidden") && ok;
    ok = check(rootView && rootView->moduleName() == "TALVENOR", "root view of TALVENOR") && ok;
    ok = check(rootView && rootView->initialProperties() == expected, "initial properties") && ok;
    ok = check(rootView && rootView->backgroundColor() == kit::Color::white(), "white root view") && ok;
    ok = check(rootView && NativeCallReact::shareInstace()->bridge() == rootView->bridge(), "event bridge") && ok;
    ok = check(recorder->count("props") == 1 && recorder->entries("props")[0].value == expected, "props reach the bundle") && ok;
    ok = check(!pending.empty() && pending.front() == push, "push payload queued first") && ok;
    return ok ? 0 : 1;
}

}  // namespace

// Launch changes the whole process (window, application, station configuration), so it runs in a
// child process of its own.
TEST(Launch, BuildsTheAppInOrderAndHandsTheBundleItsFourProperties)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(launchAndCheck()), ::testing::ExitedWithCode(0), "");
}
