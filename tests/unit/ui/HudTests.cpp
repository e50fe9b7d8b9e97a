/*
 * Exercises the overlay that shows a message or a spinner over a view, with time moved by hand.
 * The tests show overlays on a content view inside a window, then check where they sit, which
 * touches they take and when they leave. Hiding has two steps: as it starts, the overlay is no
 * longer found for its view, and when it is animated the overlay stays in the view tree until the
 * fade ends. Delays, fades and spinner steps move on as a test advances the loop.
 */
#include <gtest/gtest.h>

#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Window.h"

using namespace kit;

namespace {

// The content view starts 88 points down the window, so window and content coordinates differ and
// a mix-up between them shows in the hit tests.
class HudFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = Window::create({0, 0, 375, 812});
        window->makeKeyAndVisible();
        content = View::create({0, 88, 375, 724});
        window->addSubview(content);
    }
    void TearDown() override { kit::testing::ManualMainLoop::uninstall(); }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> content;
};

}  // namespace

TEST_F(HudFixture, AToastHiddenAfterADelayFadesAndLeavesItsView)
{
    auto hud = Hud::showHUDAddedTo(content, true);
    hud->setMode(HudModeText);
    hud->setLabelText("无法启动APP");
    hud->setRemoveFromSuperViewOnHide(true);
    // The checks below follow one clock: at 0.3 + 2.6 = 2.9 seconds the overlay is still whole, at
    // 3.0 the hide begins, and at 3.3 the fade is over and the view has left.
    hud->hideAnimated(true, 3.0);
    EXPECT_EQ(hud->frame(), content->bounds());
    EXPECT_EQ(Hud::forView(content), hud);

    loop->advance(0.3);
    EXPECT_DOUBLE_EQ(hud->presentation().alpha, 1);
    loop->advance(2.6);
    EXPECT_EQ(hud->superview(), content);
    EXPECT_FALSE(hud->hasFinished());
    loop->advance(0.1);
    EXPECT_TRUE(hud->hasFinished());
    EXPECT_EQ(Hud::forView(content), nullptr);
    EXPECT_EQ(hud->superview(), content) << "still fading";
    loop->advance(0.3);
    EXPECT_EQ(hud->superview(), nullptr);
}

TEST_F(HudFixture, TheBoxSitsAtTheCentrePlusOffsetFitsTheViewAndOnlyALoadingOverlayBlocksAroundIt)
{
    auto hud = Hud::showHUDAddedTo(content, false);
    hud->setMode(HudModeText);
    hud->setLabelText(std::string(400, 'x'));
    hud->setOffset({0, -88});
    const Rect box = hud->bezelFrame();
    EXPECT_DOUBLE_EQ(box.midX(), 375.0 / 2);
    EXPECT_DOUBLE_EQ(box.midY(), 724.0 / 2 - 88);
    // Wrapped into lines no wider than the view allows, each nearly that wide.
    EXPECT_LE(box.width(), 375 - 40);
    EXPECT_GT(box.width(), 375 - 40 - 20);
    EXPECT_GT(box.height(), 100);

    // In window coordinates. x = 10 lies left of the box, which is at most 335 wide around 187.5
    // and so starts at 20 or later; y = 100 is 12 points inside the content view.
    const Point corner{10, 100};
    const Point inBox = content->convertPointTo(box.center(), nullptr);
    EXPECT_EQ(window->hitTest(corner), content);
    EXPECT_EQ(window->hitTest(inBox), hud);

    hud->setMode(HudModeIndeterminate);
    EXPECT_EQ(window->hitTest(corner), hud);
    const int step = hud->spinnerStep();
    loop->advance(Hud::spinnerInterval * 3);
    EXPECT_NE(hud->spinnerStep(), step) << "the spinner turns while shown";

    hud->hideAnimated(false);
    EXPECT_EQ(window->hitTest(corner), content) << "a hidden overlay takes no touches";
    EXPECT_EQ(loop->pendingTimers(), 0u) << "the spinner stops with it";
}

TEST_F(HudFixture, HideHUDForViewHidesTheTopmostOverlayAndSaysWhetherThereWasOne)
{
    auto lower = Hud::showHUDAddedTo(content, false);
    auto upper = Hud::showHUDAddedTo(content, false);
    EXPECT_EQ(Hud::forView(content), upper);

    EXPECT_TRUE(Hud::hideHUDForView(content, false));
    EXPECT_EQ(upper->superview(), nullptr);
    EXPECT_EQ(Hud::forView(content), lower);
    EXPECT_TRUE(Hud::hideHUDForView(content, true));
    EXPECT_FALSE(Hud::hideHUDForView(content, true)) << "the fading one no longer counts";
    loop->advance(0.3);
    EXPECT_TRUE(content->subviews().empty());

    EXPECT_FALSE(Hud::hideHUDForView(nullptr, false));
    auto stray = Hud::showHUDAddedTo(nullptr, true);
    ASSERT_TRUE(stray);
    EXPECT_EQ(stray->superview(), nullptr);
}
