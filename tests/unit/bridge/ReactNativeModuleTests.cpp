#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/ReactNativeModule.h"
#include "common/NativeCallReact.h"
#include "common/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/script/ScriptModuleRegistry.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/Hud.h"
#include "tests/unit/support/TemporaryDirectory.h"
#include "tests/unit/support/TestApp.h"

#include <chrono>
#include <thread>

namespace {

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        kit::Device::useProfile("notched");
        window = TestApp::freshWindow();
    }
    void TearDown() override
    {
        kit::Application::shared().setDelegate({});
        kit::Device::useProfile("notched");
        kit::testing::ManualMainLoop::uninstall();
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<ReactNativeModule> module = ReactNativeModule::create();
};

}  // namespace

TEST_F(CommandTest, TheEightCommandsAreDeclaredInOrderAndNoneWaits)
{
    std::vector<std::string> names;
    for (const auto& method : module->exportedMethods()) {
        names.push_back(method.scriptName());
        EXPECT_FALSE(method.isSynchronous);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"pushGameDetailPage", "JPushAppKey", "clearCache", "iOSToast",
                                               "changeOritentation", "closeSplashImage", "addSplashImage", "verifyView"}));
    EXPECT_TRUE(module->exportedMethods().front().isPromise());
}

TEST_F(CommandTest, ChangeOritentationTurnsTheDeviceAndTheScreenThenSetsTheLockAndIgnoresOtherTexts)
{
    static const struct {
        kit::Value argument;
        bool startsLandscape;
        bool changes;
        kit::UIDeviceOrientation device;
        std::int64_t lock;
    } cases[] = {
        {"horizontal", false, true, kit::UIDeviceOrientationLandscapeLeft, 1},
        {"vertical", true, true, kit::UIDeviceOrientationPortraitUpsideDown, 2},
        {"Horizontal", false, false, kit::UIDeviceOrientationUnknown, 0},
        {"VERTICAL", true, false, kit::UIDeviceOrientationUnknown, 0},
        {"landscape", false, false, kit::UIDeviceOrientationUnknown, 0},
        {"", true, false, kit::UIDeviceOrientationUnknown, 0},
        {3, true, false, kit::UIDeviceOrientationUnknown, 0},  // not text
    };
    const auto landscape = [&] { return window->bounds().width() > window->bounds().height(); };
    for (const auto& c : cases) {
        module->changeOritentation(c.startsLandscape ? "horizontal" : "vertical");
        loop->runUntilIdle();
        ASSERT_EQ(landscape(), c.startsLandscape) << c.argument;
        const auto lockBefore = TestApp::delegate()->blockRotation();
        std::vector<long> written;
        const auto token = kit::NotificationCenter::defaultCenter().addObserver(
            kit::UIDeviceOrientationDidChangeNotification, nullptr,
            [&](const kit::Notification&) { written.push_back(kit::Device::currentDevice().orientation()); });
        module->changeOritentation(c.argument);
        EXPECT_TRUE(written.empty()) << "turned before reaching the main queue";
        loop->runUntilIdle();
        kit::NotificationCenter::defaultCenter().removeObserver(token);
        if (!c.changes) {
            EXPECT_TRUE(written.empty()) << c.argument;
            EXPECT_EQ(TestApp::delegate()->blockRotation(), lockBefore) << c.argument;
            EXPECT_EQ(landscape(), c.startsLandscape) << c.argument;
            continue;
        }
        EXPECT_EQ(written, (std::vector<long>{kit::UIDeviceOrientationUnknown, c.device})) << c.argument;
        EXPECT_EQ(TestApp::delegate()->blockRotation(), c.lock) << c.argument;
        // The screen turns with the lock: landscape right for "horizontal", portrait for "vertical".
        EXPECT_EQ(landscape(), c.lock == 1) << c.argument;
        EXPECT_EQ(kit::Application::shared().statusBarOrientation(),
                  c.lock == 1 ? kit::UIInterfaceOrientationLandscapeRight : kit::UIInterfaceOrientationPortrait);
    }
}

TEST_F(CommandTest, ClearCacheRemovesOnlyTalvenorsCachesAndAGoneDirectoryIsFine)
{
    kit::testing::TemporaryDirectory home;
    ::setenv("XDG_CACHE_HOME", home.path().c_str(), 1);
    const auto ours = kit::Paths::cachesDirectory();
    std::filesystem::create_directories(ours / "WebKit");
    kit::testing::TemporaryDirectory::write(ours / "WebKit" / "page.cache", "cached");
    std::filesystem::create_directories(home / "someone-else");

    module->clearCache();
    // The removal runs on a background queue and reports nowhere: watch the disk, within bounds.
    for (int i = 0; i < 500 && std::filesystem::exists(ours); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::filesystem::exists(ours));
    EXPECT_TRUE(std::filesystem::exists(home / "someone-else"));

    module->clearCache();  // already gone: nothing to see, nothing breaks
    ::unsetenv("XDG_CACHE_HOME");
}

TEST_F(CommandTest, SplashCommandsPostTheirNotificationsOnTheCallersThread)
{
    std::vector<std::string> posted;
    auto& center = kit::NotificationCenter::defaultCenter();
    const auto add = center.addObserver(Notification_ADD_SPLASH_SCREEN, nullptr,
                                        [&](const kit::Notification& n) { posted.push_back(n.name); });
    const auto close = center.addObserver(Notification_CLOSE_SPLASH_SCREEN, nullptr,
                                          [&](const kit::Notification& n) { posted.push_back(n.name); });
    module->addSplashImage();
    module->closeSplashImage();
    center.removeObserver(add);
    center.removeObserver(close);
    EXPECT_EQ(posted, (std::vector<std::string>{"Notification_ADD_SPLASH_SCREEN", "Notification_CLOSE_SPLASH_SCREEN"}));
}

TEST_F(CommandTest, IOSToastShowsABlackTextToastOverTheKeyWindowForOneSecond)
{
    module->iOSToast("已保存");
    loop->runUntilIdle();
    auto toast = kit::Hud::forView(window);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->labelText(), "已保存");
    EXPECT_EQ(toast->mode(), kit::HudModeText);
    EXPECT_EQ(toast->bezelStyle(), kit::HudBackgroundStyleSolidColor);
    EXPECT_EQ(toast->labelFont()->pointSize(), 14);
    loop->advance(1.5);
    EXPECT_FALSE(kit::Hud::forView(window));
}

TEST(NativeCallReact, EveryWayOfMakingItGivesTheOneObjectAlsoFromTwoThreads)
{
    std::shared_ptr<NativeCallReact> fromThreads[2];
    std::thread first([&] { fromThreads[0] = NativeCallReact::create(); });
    std::thread second([&] { fromThreads[1] = NativeCallReact::shareInstace(); });
    first.join();
    second.join();
    EXPECT_EQ(fromThreads[0], fromThreads[1]);
    EXPECT_EQ(NativeCallReact::create(), NativeCallReact::shareInstace());
    bool registered = false;
    for (const auto& entry : kit::ScriptModuleRegistry::modules()) {
        if (entry.className == "NativeCallReact") {
            registered = true;
            EXPECT_EQ(entry.moduleName, "NativeCallReact");
            EXPECT_EQ(entry.factory(), NativeCallReact::shareInstace());
        }
    }
    EXPECT_TRUE(registered);
    EXPECT_EQ(NativeCallReact::shareInstace()->supportedEvents(),
              (std::vector<std::string>{"navigatePersonalCenter", "JPushInfo", "SaveJPushRegId", "nativeEvent", "verifygetmsg"}));
}

TEST(NativeCallReact, VerifyResponseIsIndentedJsonTextOrTheEmptyText)
{
    EXPECT_EQ(NativeCallReact::verifyResponseText(std::nullopt), "");
    EXPECT_EQ(NativeCallReact::verifyResponseText(kit::Value::object()), "");
    const std::string one = NativeCallReact::verifyResponseText(kit::Value{{"ticket", "t-1"}});
    EXPECT_NE(one.find('\n'), std::string::npos);
    EXPECT_EQ(kit::Value::parse(one), (kit::Value{{"ticket", "t-1"}}));
    EXPECT_EQ(NativeCallReact::verifyResponseText(kit::Value{{"bad", "\xff"}}), "");
}
