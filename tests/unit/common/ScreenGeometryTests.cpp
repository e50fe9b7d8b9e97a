#include <gtest/gtest.h>

#include <cstdlib>

#include "common/ScreenGeometry.h"
#include "common/Theme.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

// These values are fixed at their first read for the rest of the process, so each case runs in a
// child process of its own.

namespace {

void expectScreen(const char* profile, double width, double height)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kit::Device::useProfile(profile);
            std::exit(screenWidth() == width && screenHeight() == height ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << profile;
}

}  // namespace

TEST(ScreenGeometry, WidthAndHeightAreThePortraitPhonesWhateverTheFirstRead)
{
    expectScreen("notched", 375, 812);
    expectScreen("classic", 375, 667);
    expectScreen("tablet", 1024, 1024);
}

TEST(ScreenGeometry, AFirstReadInLandscapeStillGivesThePortraitValues)
{
    // A landscape read of 812 × 375 still gives 375 and 812.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kit::Device::useProfile("notched");
            kit::Application::shared().setDelegate({});
            kit::Device::currentDevice().setValueForKey("orientation", 3);
            const kit::Rect bounds = kit::Screen::mainScreen().bounds();
            const bool landscape = bounds.width() == 812 && bounds.height() == 375;
            std::exit(landscape && screenWidth() == 375 && screenHeight() == 812 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StatusBarHeight, AFirstReadWhileHiddenKeepsZeroAndA44PointBarForTheRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kit::Application::shared().setStatusBarHidden(true);
            const double first = statusBarHeight();
            kit::Application::shared().setStatusBarHidden(false);
            std::exit(first == 0 && statusBarHeight() == 0 && navigationBarHeight() == 44 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            kit::Device::useProfile("notched");
            std::exit(statusBarHeight() == 44 && navigationBarHeight() == 88 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
