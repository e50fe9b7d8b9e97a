#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/MainQueue.h"
#include "platform/services/SplashScreen.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

using kit::MainQueue;
using kit::SplashScreen;

// The real GLib loop: show() runs it on the main thread while other threads call hide().

namespace {

class SplashScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SplashScreen::forgetPendingHideForTesting();
        window = kit::Window::create({0, 0, 375, 812});
        window->makeKeyAndVisible();
        content = kit::View::create({0, 0, 375, 812});
        window->addSubview(content);
        SplashScreen::setObserver([this](bool shown) {
            events.push_back(shown);
            if (shown)
                whileShown();
        });
    }
    void TearDown() override { SplashScreen::setObserver({}); }

    // Does nothing by default, since calling an empty std::function would throw.
    std::function<void()> whileShown = [] {};
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::View> content;
    std::vector<bool> events;
};

}  // namespace

TEST_F(SplashScreenFixture, ThePictureCoversTheWindowUntilAnotherThreadHidesIt)
{
    std::thread hider;
    bool wasOnTop = false;
    whileShown = [&] {
        auto top = std::dynamic_pointer_cast<kit::ImageView>(window->subviews().back());
        wasOnTop = top && top->image() && top->image()->name() == "lauchScreen" && top->frame() == window->bounds()
            && top->contentMode() == kit::ContentMode::scaleToFill && SplashScreen::isShowing();
        // The main thread is busy inside show(), so the hide has to come from elsewhere and wake
        // its loop.
        hider = std::thread([] { SplashScreen::hide(); });
    };
    // Only if hide() never woke the loop.
    bool gaveUp = false;
    // Ends the test with a failure instead of a hang. It refers to a local variable, so it is
    // cancelled as soon as show() returns.
    auto guard = MainQueue::after(5, [&] {
        gaveUp = true;
        SplashScreen::hide();
    });

    SplashScreen::show();
    guard.cancel();
    hider.join();

    EXPECT_FALSE(gaveUp);
    EXPECT_TRUE(wasOnTop);
    EXPECT_EQ(events, (std::vector<bool>{true, false}));
    EXPECT_EQ(window->subviews().back(), content);
    EXPECT_EQ(window->subviews().size(), 1u);
    EXPECT_FALSE(SplashScreen::isShowing());
}

TEST_F(SplashScreenFixture, AHideBeforeShowMakesShowReturnAtOnceWithoutAPicture)
{
    // The early hide is remembered and ends the next show() before it puts anything up, so the
    // observer hears nothing.
    SplashScreen::hide();
    SplashScreen::show();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(window->subviews().size(), 1u);
    EXPECT_FALSE(SplashScreen::isShowing());
}

TEST_F(SplashScreenFixture, WhoWaitsForItToGoIsToldOnceWithThePictureAlreadyAwayOrAtOnceWhenItIsGone)
{
    std::vector<std::string> told;
    whileShown = [&] {
        // Looks at the topmost view when called: content is on top again only if the picture was
        // removed before the waiter was told.
        SplashScreen::whenGone([&] { told.push_back(window->subviews().back() == content ? "while up, away" : "while up, up"); });
        // Queued rather than called directly, so the hide happens in the loop show() runs, after
        // the waiter has been registered.
        MainQueue::async([&] {
            told.push_back("hiding");
            SplashScreen::hide();
        });
    };
    SplashScreen::show();
    SplashScreen::whenGone([&] { told.push_back("after"); });
    EXPECT_EQ(told, (std::vector<std::string>{"hiding", "while up, away", "after"}));

    // A hide that came before the launch screen ends it as well.
    SplashScreen::hide();
    SplashScreen::show();
    SplashScreen::whenGone([&] { told.push_back("hidden first"); });
    // The fourth entry must be there at once, with no loop run after whenGone().
    EXPECT_EQ(told.size(), 4u);
}

TEST(SplashScreen, WithoutAKeyWindowShowReturnsAtOnce)
{
    // A fresh process, where no window was ever made key.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's state is out of the parent's reach, so what isShowing() says travels back as the
    // exit code.
    EXPECT_EXIT(
        {
            SplashScreen::show();
            std::exit(SplashScreen::isShowing() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
