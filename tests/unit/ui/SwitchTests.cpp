#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"

using namespace kit;

// The on/off switch under the finger: taps flip it, a dragged thumb lands where it is let go, and only
// the user's changes are sent.

namespace {

class SwitchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = Window::create({0, 0, 200, 200});
        window->makeKeyAndVisible();
        control = Switch::create({20, 20, 51, 31});
        window->addSubview(control);
        control->addAction([this](Control& sender) { sent.push_back(static_cast<Switch&>(sender).isOn()); },
                           ControlEvent::valueChanged);
    }
    void TearDown() override { kit::testing::ManualMainLoop::uninstall(); }

    // The finger goes down at `from`, moves to each point a frame apart and lifts at the last.
    void touch(Point from, std::vector<Point> moves = {})
    {
        window->sendTouch(TouchPhase::began, from);
        Point last = from;
        for (const Point& move : moves) {
            loop->advance(0.016);
            window->sendTouch(TouchPhase::moved, move);
            last = move;
        }
        window->sendTouch(TouchPhase::ended, last);
    }
    void settle() { loop->advance(Switch::animationDuration + 0.05); }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<Window> window;
    std::shared_ptr<Switch> control;
    std::vector<bool> sent;
};

}  // namespace

TEST_F(SwitchFixture, ATapFlipsItAndTheThumbGlidesOver)
{
    EXPECT_EQ(control->intrinsicContentSize(), (Size{51, 31}));
    touch({45, 35});
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(sent, std::vector<bool>{true});
    loop->advance(Switch::animationDuration / 2);
    EXPECT_GT(control->thumbPosition(), 0.1);
    EXPECT_LT(control->thumbPosition(), 0.9) << "on its way";
    settle();
    EXPECT_DOUBLE_EQ(control->thumbPosition(), 1);
    EXPECT_EQ(loop->pendingTimers(), 0u);

    touch({45, 35});
    settle();
    EXPECT_FALSE(control->isOn());
    EXPECT_DOUBLE_EQ(control->thumbPosition(), 0);
    EXPECT_EQ(sent, (std::vector<bool>{true, false}));
}

TEST_F(SwitchFixture, ADraggedThumbLandsOnTheSideItIsLetGoOn)
{
    static const struct {
        const char* name;
        std::vector<Point> moves;
        bool on;
        std::vector<bool> sent;
    } cases[] = {
        {"past the middle: on", {{35, 35}, {45, 35}, {60, 35}}, true, {true}},
        {"back before the middle: still on, nothing sent", {{60, 35}, {55, 35}, {52, 35}}, true, {}},
        {"all the way back: off", {{60, 35}, {45, 35}, {30, 35}}, false, {false}},
        {"a drag away and back, short of the middle: no change", {{40, 35}, {70, 35}, {35, 35}}, false, {}},
        {"lifted far away, it does not flip", {{32, 40}, {32, 180}}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        touch(c.moves.front(), std::vector<Point>(c.moves.begin() + 1, c.moves.end()));
        settle();
        EXPECT_EQ(control->isOn(), c.on);
        EXPECT_DOUBLE_EQ(control->thumbPosition(), c.on ? 1 : 0);
        EXPECT_EQ(sent, c.sent);
    }
}

TEST_F(SwitchFixture, CodeAndADisabledSwitchSendNothing)
{
    control->setOn(true);
    EXPECT_DOUBLE_EQ(control->thumbPosition(), 1) << "at once";
    control->setOn(false, true);
    settle();
    EXPECT_DOUBLE_EQ(control->thumbPosition(), 0);
    control->setEnabled(false);
    touch({45, 35}, {{70, 35}});
    settle();
    EXPECT_FALSE(control->isOn());
    EXPECT_TRUE(sent.empty());
}
