#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/ScrollPanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

using namespace kit;

namespace {

// Writes down what a scroll view tells its delegate, with the offset at each step.
class Recorder : public ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView& view) override { offsets.push_back(view.contentOffset()); }
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("begin drag"); }
    void scrollViewWillEndDragging(ScrollView& view, const Point& velocity, Point& target) override
    {
        lastVelocity = velocity;
        if (insetAtLift)
            view.setContentInset(*insetAtLift);
        if (moveTarget)
            target = *moveTarget;
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        events.push_back(decelerate ? "end drag, gliding" : "end drag");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { events.push_back("begin glide"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("end glide"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("end animation"); }

    std::vector<std::string> events;
    std::vector<Point> offsets;
    Point lastVelocity;
    std::optional<Point> moveTarget;
    std::optional<EdgeInsets> insetAtLift;
};

// Counts the touches the content's own handling hears.
class TouchedView : public View {
public:
    static std::shared_ptr<TouchedView> create(const Rect& frame)
    {
        std::shared_ptr<TouchedView> view(new TouchedView);
        view->initWithFrame(frame);
        return view;
    }
    void touchesBegan(const Touch&) override { heard.push_back("began"); }
    void touchesEnded(const Touch&) override { heard.push_back("ended"); }
    void touchesCancelled(const Touch&) override { heard.push_back("cancelled"); }
    std::vector<std::string> heard;

private:
    TouchedView() = default;
};

// A 300 × 400 list 2,000 points long at (0, 100) in a phone's window.
class ScrollViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = Window::create({0, 0, 375, 667});
        window->makeKeyAndVisible();
        scroll = ScrollView::create({0, 100, 300, 400});
        scroll->setContentSize({300, 2000});
        content = TouchedView::create({0, 0, 300, 2000});
        scroll->addSubview(content);
        window->addSubview(scroll);
        recorder = std::make_shared<Recorder>();
        scroll->setDelegate(recorder);
    }
    void TearDown() override { kit::testing::ManualMainLoop::uninstall(); }

    // The finger goes through the points one frame apart, then lifts where it is after `rest` seconds.
    void drag(std::initializer_list<Point> points, double rest = 0)
    {
        auto it = points.begin();
        window->sendTouch(TouchPhase::began, *it);
        Point last = *it;
        for (++it; it != points.end(); ++it) {
            loop->advance(0.016);
            window->sendTouch(TouchPhase::moved, *it);
            last = *it;
        }
        loop->advance(rest);
        window->sendTouch(TouchPhase::ended, last);
    }
    // A straight drag of `steps` moves from one point to another.
    void drag(Point from, Point to, int steps, double rest = 0)
    {
        window->sendTouch(TouchPhase::began, from);
        for (int step = 1; step <= steps; ++step) {
            loop->advance(0.016);
            const double along = static_cast<double>(step) / steps;
            window->sendTouch(TouchPhase::moved, {from.x + (to.x - from.x) * along, from.y + (to.y - from.y) * along});
        }
        loop->advance(rest);
        window->sendTouch(TouchPhase::ended, to);
    }
    void settle()
    {
        for (int frame = 0; frame < 1200 && (scroll->isDecelerating() || loop->pendingTimers() > 0); ++frame)
            loop->advance(1.0 / 60);
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<TouchedView> content;
    std::shared_ptr<Recorder> recorder;
};

}  // namespace

TEST_F(ScrollViewFixture, TheContentFollowsTheFingerAndTouchesFindItWhereItIsDrawn)
{
    // Up by 210 points; the first 10 are the slop before the drag takes the touch.
    drag({200, 450}, {200, 240}, 10, 0.5);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 200);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 0);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"begin drag", "end drag"})) << "the finger rested: no glide";
    EXPECT_EQ(recorder->offsets.back(), (Point{0, 200}));
    EXPECT_EQ(content->heard, (std::vector<std::string>{"began", "cancelled"})) << "the drag took the touch from the content";

    // The point 150 points into the scroll view now lies 350 points into the content.
    auto marker = View::create({0, 340, 300, 20});
    content->addSubview(marker);
    EXPECT_EQ(window->hitTest({10, 100 + 150}), marker);
    EXPECT_EQ(marker->convertPointTo({0, 0}, nullptr), (Point{0, 100 + 340 - 200}));

    content->heard.clear();
    drag({{200, 300}});
    EXPECT_EQ(content->heard, (std::vector<std::string>{"began", "ended"})) << "a tap still reaches the content";
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 200);
}

TEST_F(ScrollViewFixture, AFlickGlidesOnAndSlowsToARestInsideTheContent)
{
    drag({200, 450}, {200, 250}, 6);
    const double lifted = scroll->contentOffset().y;
    EXPECT_GT(recorder->lastVelocity.y, 1000) << "the content moved against the finger, fast";
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"begin drag", "end drag, gliding", "begin glide"}));
    EXPECT_TRUE(scroll->isDecelerating());
    loop->advance(0.1);
    const double early = scroll->contentOffset().y;
    loop->advance(0.1);
    const double later = scroll->contentOffset().y;
    EXPECT_GT(early, lifted);
    EXPECT_LT(later - early, early - lifted) << "it slows down";
    settle();
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(recorder->events.back(), "end glide");
    EXPECT_GT(scroll->contentOffset().y, later);
    EXPECT_LE(scroll->contentOffset().y, 1600);

    // A flick hard enough to pass the end rests at the end.
    recorder->events.clear();
    for (int flick = 0; flick < 4; ++flick) {
        drag({200, 480}, {200, 110}, 3);
        settle();
    }
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 1600);
}

TEST_F(ScrollViewFixture, ATouchStopsAGlideWithoutReachingTheContent)
{
    drag({200, 450}, {200, 250}, 6);
    loop->advance(0.1);
    ASSERT_TRUE(scroll->isDecelerating());
    content->heard.clear();
    recorder->events.clear();
    window->sendTouch(TouchPhase::began, {200, 300});
    const double stoppedAt = scroll->contentOffset().y;
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"end glide", "begin drag"}));
    loop->advance(0.5);
    window->sendTouch(TouchPhase::ended, {200, 300});
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, stoppedAt);
    EXPECT_TRUE(content->heard.empty() || content->heard == std::vector<std::string>{"cancelled"});
}

TEST_F(ScrollViewFixture, PastAnEdgeItGivesWayLessThanTheFingerAndSpringsBack)
{
    static const struct {
        bool bounces;
        double pulledLessThan;
        double pulledMoreThan;
    } cases[] = {{true, -0.5, -100}, {false, 0, -0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bounces ? "bounces" : "does not bounce");
        scroll->setBounces(c.bounces);
        window->sendTouch(TouchPhase::began, {200, 150});
        for (double y = 160; y <= 400; y += 20) {
            loop->advance(0.016);
            window->sendTouch(TouchPhase::moved, {200, y});
        }
        EXPECT_LT(scroll->contentOffset().y, c.pulledLessThan + 1e-9);
        EXPECT_GT(scroll->contentOffset().y, c.pulledMoreThan);
        loop->advance(0.5);
        window->sendTouch(TouchPhase::ended, {200, 400});
        settle();
        EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    }
}

TEST_F(ScrollViewFixture, PagingComesToRestOnAPageAndTurnsOnePageAtMost)
{
    scroll->setPagingEnabled(true);
    static const struct {
        const char* name;
        Point from, to;
        int steps;
        double rest;
        double page;
    } cases[] = {
        {"a short slow drag goes back", {200, 450}, {200, 350}, 10, 0.5, 0},
        {"past half way, the next page", {200, 480}, {200, 200}, 10, 0.5, 400},
        {"a short flick turns the page", {200, 450}, {200, 400}, 2, 0, 800},
        {"a hard flick turns one page only", {200, 490}, {200, 110}, 2, 0, 1200},
        {"a flick back turns back", {200, 200}, {200, 260}, 2, 0, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drag(c.from, c.to, c.steps, c.rest);
        settle();
        EXPECT_DOUBLE_EQ(scroll->contentOffset().y, c.page);
    }
}

TEST_F(ScrollViewFixture, ADelegateCanChooseWhereTheContentComesToRest)
{
    recorder->moveTarget = Point{0, 700};
    drag({200, 450}, {200, 300}, 10);
    settle();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 700);
    recorder->moveTarget = Point{0, 99999};
    drag({200, 450}, {200, 300}, 10);
    settle();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 1600) << "never past the end";
}

TEST_F(ScrollViewFixture, ADelegateThatWidensTheInsetAsTheFingerLiftsHoldsTheContentInTheNewRoom)
{
    // As a refresh control holds its band above the content: pulled down, then let go.
    recorder->insetAtLift = EdgeInsets{60, 0, 0, 0};
    recorder->moveTarget = Point{0, -60};
    drag({200, 150}, {200, 400}, 12, 0.5);
    EXPECT_LT(scroll->contentOffset().y, -60) << "pulled past the room the inset will give";
    settle();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -60);
    EXPECT_EQ(scroll->minimumContentOffset(), (Point{0, -60}));

    // Later drags rest within the new inset: back up at its top, not at the content's.
    recorder->moveTarget.reset();
    drag({200, 300}, {200, 250}, 10, 0.5);
    settle();
    drag({200, 150}, {200, 450}, 10, 0.5);
    settle();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -60);
}

TEST_F(ScrollViewFixture, AnUpAndDownListLeavesASidewaysDragToTheRowsItHolds)
{
    // A row that moves sideways, inside the list.
    auto row = ScrollView::create({0, 50, 300, 100});
    row->setContentSize({1200, 100});
    content->addSubview(row);

    drag({250, 200}, {40, 200}, 10, 0.5);
    EXPECT_DOUBLE_EQ(row->contentOffset().x, 200);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);

    drag({200, 240}, {200, 100}, 10, 0.5);
    EXPECT_DOUBLE_EQ(row->contentOffset().x, 200);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 130);
}

TEST_F(ScrollViewFixture, ADragTakesTheTouchFromARecogniserThatIsStillWaiting)
{
    auto button = View::create({0, 200, 300, 50});
    content->addSubview(button);
    int taps = 0;
    auto tap = TapGestureRecognizer::create();
    tap->addAction([&](GestureRecognizer&) { ++taps; });
    button->addGestureRecognizer(tap);

    drag({100, 320}, {100, 200}, 6, 0.5);
    EXPECT_EQ(taps, 0);
    EXPECT_GT(scroll->contentOffset().y, 0);
    drag({{100, 320 - scroll->contentOffset().y}});
    EXPECT_EQ(taps, 1);
}

TEST_F(ScrollViewFixture, SetContentOffsetMovesAtOnceOrOverAMoment)
{
    scroll->setContentOffset({0, 300});
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 300);
    EXPECT_EQ(recorder->offsets, (std::vector<Point>{{0, 300}}));
    EXPECT_TRUE(recorder->events.empty());

    scroll->setContentOffset({0, 900}, true);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 300);
    loop->advance(0.15);
    EXPECT_GT(scroll->contentOffset().y, 300);
    EXPECT_LT(scroll->contentOffset().y, 900);
    loop->advance(0.2);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 900);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"end animation"}));

    scroll->setContentOffset({0, NAN});
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 900) << "not a point: ignored";
}

TEST_F(ScrollViewFixture, TheWheelScrollsTheDeepestViewThatCanStillMoveThatWay)
{
    auto row = ScrollView::create({0, 50, 300, 100});
    row->setContentSize({1200, 100});
    content->addSubview(row);
    static const struct {
        const char* name;
        Point delta;
        bool used;
        double rowX, listY;
    } cases[] = {
        {"down: the row cannot, the list does", {0, 50}, true, 0, 50},
        {"right: the row", {120, 0}, true, 120, 50},
        {"right past its end: the row stops there", {2000, 0}, true, 900, 50},
        {"right again: nobody can", {40, 0}, false, 900, 50},
        {"up past the top: the list stops there", {0, -500}, true, 900, 0},
        {"up again: nobody can", {0, -10}, false, 900, 0},
    };
    // Over the row wherever the list has scrolled to.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Point overRow = content->convertPointTo({150, 100}, nullptr);
        EXPECT_EQ(window->sendScroll(overRow, c.delta), c.used);
        EXPECT_DOUBLE_EQ(row->contentOffset().x, c.rowX);
        EXPECT_DOUBLE_EQ(scroll->contentOffset().y, c.listY);
    }
    scroll->setScrollEnabled(false);
    EXPECT_FALSE(window->sendScroll({150, 400}, {0, 50}));
    EXPECT_FALSE(window->sendScroll({150, 400}, {0, INFINITY}));
}

TEST_F(ScrollViewFixture, TheIndicatorShowsWhileTheContentMovesAndAMomentAfter)
{
    auto indicator = scroll->verticalScrollIndicator();
    EXPECT_TRUE(indicator->isHidden());
    window->sendScroll({150, 300}, {0, 800});
    EXPECT_FALSE(indicator->isHidden());
    EXPECT_TRUE(scroll->horizontalScrollIndicator()->isHidden()) << "the content is no wider than the view";
    EXPECT_EQ(scroll->subviews().back(), indicator) << "drawn over the content";
    // Two fifths down the content: two fifths down the track; a fifth of the content is on screen.
    const Rect bar = indicator->convertRectTo(indicator->bounds(), scroll.get());
    EXPECT_NEAR(bar.height(), (400 - 6) * 400.0 / 2000, 0.01);
    EXPECT_NEAR(bar.minY() - 800, 3 + (400 - 6 - bar.height()) * 800 / 1600, 0.01);
    EXPECT_NEAR(bar.maxX(), 300 - 3, 0.01);
    loop->advance(1);
    EXPECT_TRUE(indicator->isHidden());

    scroll->setShowsVerticalScrollIndicator(false);
    scroll->flashScrollIndicators();
    EXPECT_TRUE(indicator->isHidden());
}
