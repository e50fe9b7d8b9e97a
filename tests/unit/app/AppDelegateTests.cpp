#include <gtest/gtest.h>

#include "common/NativeCallReact.h"
#include "common/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "tests/unit/script/ReactNativeTestBundle.h"
#include "tests/unit/script/ScriptTestSupport.h"
#include "tests/unit/support/TestApp.h"

namespace {

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = TestApp::freshWindow();
        root = kit::ViewController::create();
        window->setRootViewController(root);
    }
    void TearDown() override
    {
        kit::Application::shared().setDelegate({});
        kit::testing::ManualMainLoop::uninstall();
    }

    // Compares by identity and adds 1 for each match, so a picture inserted twice would show up as
    // 2.
    size_t splashCount() const
    {
        size_t count = 0;
        for (const auto& view : root->view()->subviews())
            count += view == app->splashImageView();
        return count;
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    // Created before SetUp runs, so it exists before the loop and the window; tests reach the root
    // view through root.
    std::shared_ptr<AppDelegate> app = TestApp::delegate();
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::ViewController> root;
};

}  // namespace

TEST_F(AppDelegateTest, OnlyLockOneAllowsLandscapeRight)
{
    // Besides the small values, -1 and 99 stand for locks outside the usual range: they must give
    // 2 like the others, and only 1 gives 8.
    for (const std::int64_t lock : {0, 1, 2, 3, -1, 99}) {
        app->setBlockRotation(lock);
        EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(kit::Application::shared(), window),
                  lock == 1 ? 8u : 2u)
            << lock;
    }
}

TEST_F(AppDelegateTest, SplashAddAddCloseAddLeavesOneVisiblePicture)
{
    app->addSplashImage();
    app->addSplashImage();
    EXPECT_EQ(splashCount(), 1u);
    // The last subview is drawn on top, so this checks that the picture covers the rest of the
    // page.
    EXPECT_EQ(root->view()->subviews().back(), app->splashImageView());
    EXPECT_EQ(app->splashImageView()->image()->name(), "lauchScreen");

    app->closeSplashImage();
    EXPECT_EQ(splashCount(), 1u);  // fading
    // The loop's clock moves only when advanced, so the picture is still in place just after the
    // close and has gone once half a second has been played.
    loop->advance(0.5);
    EXPECT_EQ(splashCount(), 0u);

    app->addSplashImage();
    EXPECT_EQ(splashCount(), 1u);
    // The view is the same one that was faded out, so adding it must also restore its opacity;
    // otherwise it would be present but invisible.
    EXPECT_EQ(app->splashImageView()->alpha(), 1);  // shown again after a close

    app->closeSplashImage();
    loop->advance(0.5);
    app->closeSplashImage();  // nothing shown: nothing changes
    loop->advance(0.5);
    EXPECT_EQ(splashCount(), 0u);
}

TEST_F(AppDelegateTest, TheExceptionAttachmentHasThreeLines)
{
    EXPECT_EQ(app->attachmentForException("NSRangeException", "index 3 beyond bounds"),
              "exceptionInfo:\nname:NSRangeException\nreason:index 3 beyond bounds");
}

TEST_F(AppDelegateTest, ForegroundClearsTheBadge)
{
    // A badge other than 0 is set first, so the 0 below must come from the delegate.
    kit::Application::shared().setApplicationIconBadgeNumber(5);
    app->applicationWillEnterForeground(kit::Application::shared());
    EXPECT_EQ(kit::Application::shared().applicationIconBadgeNumber(), 0);
}

// The page request reaches the script layer as "nativeEvent" with the dictionary unchanged.
class NativeEventFixture : public kit::testing::ScriptFixture {};

TEST_F(NativeEventFixture, ANativeCallReactNotificationBecomesANativeEventWithItsObjectUnchanged)
{
    start(kit::testing::reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
new NativeEventEmitter(NativeModules.NativeCallReact).addListener('nativeEvent', (...body) => {
  Test.record('nativeEvent', body.length === 0 ? 'no body' : body[0]);
});
Test.record('ready', null);
)JS"));
    ASSERT_TRUE(waitForRecord("ready"));
    auto app = AppDelegate::create();
    NativeCallReact::shareInstace()->setBridge(bridge);
    const kit::Value request = {{"method", "nativeEvent"}, {"messageId", "popToHome"}};
    app->nativeCallReactPopToUp(kit::Notification{nativeCallReactNotification, nullptr, request});
    NativeCallReact::shareInstace()->callReactNativePopToUp(std::nullopt);
    ASSERT_TRUE(waitForRecord("nativeEvent", 2));
    const auto seen = recorder->entries("nativeEvent");
    EXPECT_EQ(seen[0].value, request);
    EXPECT_EQ(seen[1].value, "no body");
}
