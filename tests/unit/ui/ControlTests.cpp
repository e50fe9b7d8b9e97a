/*
 * Taps a button through its window and checks which target methods run: the same target and method
 * registered twice counts as one, while another method on that target counts on its own.
 */
#include <gtest/gtest.h>

#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

namespace {

struct Counter {
    int taps = 0;
    int other = 0;
    void tap() { ++taps; }
    void otherTap() { ++other; }
};

}  // namespace

TEST(Control, TheSameTargetAndActionAddedTwiceFiresOnceAndAGoneTargetIsSkipped)
{
    kit::testing::ManualMainLoop::install();
    auto window = kit::Window::create({0, 0, 100, 100});
    auto button = kit::Button::create({0, 0, 50, 50});
    window->makeKeyAndVisible();
    window->addSubview(button);
    auto counter = std::make_shared<Counter>();
    button->addTarget(counter, &Counter::tap, kit::ControlEvent::touchUpInside);
    button->addTarget(counter, &Counter::tap, kit::ControlEvent::touchUpInside);
    button->addTarget(counter, &Counter::otherTap, kit::ControlEvent::touchUpInside);

    window->sendTouch(kit::TouchPhase::began, {10, 10});
    window->sendTouch(kit::TouchPhase::ended, {10, 10});
    EXPECT_EQ(counter->taps, 1);
    EXPECT_EQ(counter->other, 1);

    // The test gives up its own reference to the target before the second tap. Nothing is asserted
    // afterwards; the test passes if both touches go through without a crash.
    counter.reset();
    window->sendTouch(kit::TouchPhase::began, {10, 10});
    window->sendTouch(kit::TouchPhase::ended, {10, 10});
    kit::testing::ManualMainLoop::uninstall();
}
