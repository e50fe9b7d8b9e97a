#include <gtest/gtest.h>

#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Window.h"

using namespace kit;

// The spinner: its clock runs only while it animates in a window, and asks for one redraw a step.

namespace {

class ActivityIndicatorViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = Window::create({0, 0, 100, 100});
        window->makeKeyAndVisible();
        spinner = ActivityIndicatorView::create({40, 40, 20, 20});
    }
    void TearDown() override { kit::testing::ManualMainLoop::uninstall(); }

    // The redraws the window is asked for over `seconds`, a frame at a time.
    int redrawsOver(double seconds)
    {
        int redraws = 0;
        window->didDisplay();
        for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
            loop->advance(1.0 / 60);
            if (window->needsDisplay())
                ++redraws;
            window->didDisplay();
        }
        return redraws;
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<Window> window;
    std::shared_ptr<ActivityIndicatorView> spinner;
};

}  // namespace

TEST_F(ActivityIndicatorViewFixture, ItTurnsOnlyWhileAnimatingInAWindowAtOneRedrawAStep)
{
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isSpinning()) << "out of a window nothing is drawn, so its clock waits";
    window->addSubview(spinner);
    EXPECT_TRUE(spinner->isSpinning());

    const int step = spinner->step();
    const int redraws = redrawsOver(1);
    EXPECT_EQ(spinner->step(), step) << "once round in a second";
    EXPECT_GE(redraws, ActivityIndicatorView::lines - 1);
    EXPECT_LE(redraws, ActivityIndicatorView::lines + 1) << "a redraw a step, not a frame";

    spinner->removeFromSuperview();
    EXPECT_FALSE(spinner->isSpinning()) << "it stops when it leaves the window";
    EXPECT_EQ(loop->pendingTimers(), 0u);
    window->addSubview(spinner);
    EXPECT_TRUE(spinner->isSpinning()) << "and goes on when it comes back";

    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isSpinning());
    EXPECT_EQ(loop->pendingTimers(), 0u);
    EXPECT_EQ(redrawsOver(0.5), 0) << "a stopped spinner asks for nothing";
}

TEST_F(ActivityIndicatorViewFixture, StoppedItHidesUnlessToldToStayAndAGoneSpinnerLeavesNoClock)
{
    window->addSubview(spinner);
    EXPECT_TRUE(spinner->isHidden()) << "made stopped, it hides";
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    spinner->setHidesWhenStopped(false);
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden()) << "its lines show still";
    spinner->setHidesWhenStopped(true);
    EXPECT_TRUE(spinner->isHidden());

    spinner->startAnimating();
    spinner->removeFromSuperview();
    window->addSubview(spinner);
    spinner.reset();
    window.reset();
    EXPECT_EQ(loop->pendingTimers(), 0u) << "the spinner's clock goes with it";
}
