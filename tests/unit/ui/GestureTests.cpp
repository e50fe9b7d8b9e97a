/*
 * Sends touch sequences through a window to gesture recognisers and checks which of them act. The
 * fixture's tap and pan each wait for the other to fail, so one sequence may produce a tap or a
 * drag but not both. Their actions write to a shared list of events, which the tests compare in
 * order. Long presses and double taps depend on time, so those tests also advance the manual loop
 * between touches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

using namespace kit;

namespace {

// A floating-button-like view: a tap and a drag, each requiring the other to fail.
class GestureFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = Window::create({0, 0, 375, 667});
        window->makeKeyAndVisible();
        button = View::create({300, 300, 50, 50});
        window->addSubview(button);
        tap = TapGestureRecognizer::create();
        pan = PanGestureRecognizer::create();
        // With both requirements in place, a recogniser acts only once the other has given up: a
        // touch that hardly moves fails the pan and lets the tap through, and a long move does the
        // reverse.
        pan->requireGestureRecognizerToFail(tap);
        tap->requireGestureRecognizerToFail(pan);
        tap->addAction([this](GestureRecognizer&) { events.push_back("tap"); });
        pan->addAction([this](GestureRecognizer& r) {
            // Indexed by the numeric value of the state, so the names must stay in the same order
            // as the GestureState values.
            static const char* names[] = {"possible", "began", "changed", "ended", "cancelled", "failed"};
            events.push_back(std::string("pan ") + names[static_cast<int>(r.state())]);
        });
        button->addGestureRecognizer(tap);
        button->addGestureRecognizer(pan);
    }
    void TearDown() override { kit::testing::ManualMainLoop::uninstall(); }

    // Needs at least one point, since the first is read without a check. The last point is sent
    // again as the end of the touch, so a single point makes a press without movement.
    void drag(std::initializer_list<Point> points)
    {
        auto it = points.begin();
        window->sendTouch(TouchPhase::began, *it);
        Point last = *it;
        for (++it; it != points.end(); ++it) {
            window->sendTouch(TouchPhase::moved, *it);
            last = *it;
        }
        window->sendTouch(TouchPhase::ended, last);
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> button;
    std::shared_ptr<TapGestureRecognizer> tap;
    std::shared_ptr<PanGestureRecognizer> pan;
    std::vector<std::string> events;
};

}  // namespace

TEST_F(GestureFixture, ATapAndADragNeverBothActOnOneTouchSequence)
{
    // A move of 2 across and 1 down is small enough to remain a tap.
    drag({{320, 320}, {322, 321}});
    EXPECT_EQ(events, (std::vector<std::string>{"tap"}));

    events.clear();
    // The first move, 10 each way, begins the pan, and the next two change it. Both of those lie
    // outside the button, which covers 300 to 350, so the pan keeps a touch that started inside
    // it.
    drag({{320, 320}, {330, 330}, {360, 340}, {200, 340}});
    EXPECT_EQ(events, (std::vector<std::string>{"pan began", "pan changed", "pan changed", "pan ended"}));
    EXPECT_EQ(pan->state(), GestureState::possible);  // reset for the next sequence

    events.clear();
    drag({{320, 320}});
    EXPECT_EQ(events, (std::vector<std::string>{"tap"}));
}

TEST_F(GestureFixture, PanTranslationFollowsTheFingerAndCanBeReset)
{
    std::vector<Point> translations;
    pan->addAction([&](GestureRecognizer&) {
        translations.push_back(pan->translationInView(button.get()));
        // Resetting inside the action makes each reading relative to the one before: 20 across
        // first, then 5 across and 10 up from (340, 320) to (345, 310), and zero at the end, where
        // the finger has not moved.
        pan->setTranslation({0, 0}, button.get());
    });
    drag({{320, 320}, {340, 320}, {345, 310}});
    ASSERT_EQ(translations.size(), 3u);
    EXPECT_EQ(translations[0], (Point{20, 0}));
    EXPECT_EQ(translations[1], (Point{5, -10}));
    EXPECT_EQ(translations[2], (Point{0, 0}));
}

TEST_F(GestureFixture, TouchesOutsideTheViewReachNeitherRecogniser)
{
    drag({{10, 10}, {100, 100}});
    EXPECT_TRUE(events.empty());
}

TEST_F(GestureFixture, DisabledOrRefusingRecognisersSeeNoTouches)
{
    struct Refuse final : GestureRecognizerDelegate {
        bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) override { return false; }
    };
    auto refuse = std::make_shared<Refuse>();
    tap->setDelegate(refuse);
    // The tap is refused and a still finger is no pan, so neither acts.
    drag({{320, 320}});
    EXPECT_TRUE(events.empty());
    tap->setDelegate({});
    // The tap waits for the pan to fail, so a disabled pan must not hold it back.
    pan->setEnabled(false);
    drag({{320, 320}});
    EXPECT_EQ(events, (std::vector<std::string>{"tap"}));
}

TEST_F(GestureFixture, LongPressBeginsAfterItsMinimumDurationUnlessTheFingerMoves)
{
    auto longPress = LongPressGestureRecognizer::create();
    longPress->setMinimumPressDuration(0.5);
    int began = 0;
    // The action may run for other states too, such as the end of the press; only began adds to
    // the count.
    longPress->addAction([&](GestureRecognizer& r) { began += r.state() == GestureState::began; });
    auto page = View::create({0, 0, 200, 200});
    window->addSubview(page);
    page->addGestureRecognizer(longPress);

    window->sendTouch(TouchPhase::began, {50, 50});
    // 0.4 is short of the 0.5 minimum, and the next step reaches 0.6.
    loop->advance(0.4);
    EXPECT_EQ(began, 0);
    loop->advance(0.2);
    EXPECT_EQ(began, 1);
    window->sendTouch(TouchPhase::ended, {50, 50});

    window->sendTouch(TouchPhase::began, {50, 50});
    // The finger moves 30 before any time passes, so the press has failed and waiting a full
    // second does not begin it.
    window->sendTouch(TouchPhase::moved, {80, 50});
    loop->advance(1);
    window->sendTouch(TouchPhase::ended, {80, 50});
    EXPECT_EQ(began, 1);
}

TEST_F(GestureFixture, DoubleTapNeedsBothTapsWithinTheInterval)
{
    auto doubleTap = TapGestureRecognizer::create();
    doubleTap->setNumberOfTapsRequired(2);
    int recognised = 0;
    doubleTap->addAction([&](GestureRecognizer&) { ++recognised; });
    auto page = View::create({0, 0, 200, 200});
    window->addSubview(page);
    page->addGestureRecognizer(doubleTap);

    drag({{50, 50}});
    // A gap of 0.2 and a shift of 2 still make a double tap. Below, a gap of 0.5 is too long, so
    // the count stays at 1.
    loop->advance(0.2);
    drag({{52, 50}});
    EXPECT_EQ(recognised, 1);

    drag({{50, 50}});
    loop->advance(0.5);
    drag({{50, 50}});
    EXPECT_EQ(recognised, 1);
}
