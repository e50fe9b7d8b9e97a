/*
 * Runs view animations on a main loop that the test advances by hand, and compares the two states
 * a view has: the model, which takes its new values inside View::animate, and the presentation,
 * which moves towards them as the loop advances. The fixture installs the loop before each test
 * and removes it afterwards, so midway values do not depend on how fast the machine runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace kit;

class AnimationFixture : public ::testing::Test {
protected:
    void SetUp() override { loop = kit::testing::ManualMainLoop::install(); }
    void TearDown() override { kit::testing::ManualMainLoop::uninstall(); }
    std::shared_ptr<kit::testing::ManualMainLoop> loop;
};

TEST_F(AnimationFixture, ModelChangesAtOnceWhileTheDrawnFrameMovesAndCompletionComesAtTheEnd)
{
    auto view = View::create({0, 0, 50, 50});
    std::optional<bool> finished;
    View::animate(
        0.3, [&] { view->setFrame({100, 0, 50, 50}); view->setAlpha(0); },
        [&](bool f) { finished = f; });

    EXPECT_EQ(view->frame(), Rect(100, 0, 50, 50));
    EXPECT_EQ(view->presentation().frame(), Rect(0, 0, 50, 50));
    // Half of the 0.3 seconds. Only a value strictly between 0 and 100 is asked for, so the test
    // holds for other timing curves too.
    loop->advance(0.15);
    const double midway = view->presentation().frame().minX();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 100);
    EXPECT_FALSE(finished);
    loop->advance(0.15);
    EXPECT_EQ(finished, true);
    EXPECT_EQ(view->presentation().frame(), Rect(100, 0, 50, 50));
    EXPECT_DOUBLE_EQ(view->presentation().alpha, 0);
}

TEST_F(AnimationFixture, ALaterAnimationTakesOverTheViewAndEachCompletesAtItsOwnEnd)
{
    auto view = View::create({0, 0, 50, 50});
    std::vector<std::string> completed;
    View::animate(0.3, [&] { view->setX(100); }, [&](bool f) { completed.push_back(f ? "first" : "first unfinished"); });
    loop->advance(0.1);
    const double takenFrom = view->presentation().frame().minX();
    View::animate(0.3, [&] { view->setX(200); }, [&](bool f) { completed.push_back(f ? "second" : "second unfinished"); });
    // The second animation starts from the drawn x, not from the model's 100, so the view does not
    // jump.
    EXPECT_DOUBLE_EQ(view->presentation().frame().minX(), takenFrom);
    // Now at 0.3: the first animation, begun at 0, is over, while the second, begun at 0.1, runs
    // until 0.4.
    loop->advance(0.2);
    EXPECT_EQ(completed, (std::vector<std::string>{"first"}));
    EXPECT_LT(view->presentation().frame().minX(), 200);
    loop->advance(0.1);
    EXPECT_EQ(completed, (std::vector<std::string>{"first", "second"}));
    EXPECT_DOUBLE_EQ(view->presentation().frame().minX(), 200);
}

TEST_F(AnimationFixture, NothingToAnimateStillCompletesLaterNeverInsideTheCall)
{
    bool completed = false;
    View::animate(0.3, [] {}, [&](bool) { completed = true; });
    EXPECT_FALSE(completed);
    loop->runUntilIdle();
    EXPECT_TRUE(completed);
}

TEST_F(AnimationFixture, DelayHoldsTheOldValuesUntilItPasses)
{
    auto view = View::create({0, 0, 50, 50});
    bool completed = false;
    View::animate(0.2, 0.3, [&] { view->setAlpha(0); }, [&](bool) { completed = true; });
    // The delay is 0.3 and the duration 0.2, so 0.25 is still inside the delay and 0.5 is the
    // exact end.
    loop->advance(0.25);
    EXPECT_DOUBLE_EQ(view->presentation().alpha, 1);
    loop->advance(0.25);
    EXPECT_TRUE(completed);
}
