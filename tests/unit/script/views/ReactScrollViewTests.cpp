#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script/uimanager/TouchHandler.h"
#include "platform/script/uimanager/ViewRegistry.h"
#include "platform/script/views/ReactScrollView.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Window.h"

using namespace kit;

// RCTScrollView and its RCTScrollContentView as the UI manager mounts them: what the script hears as
// the list is dragged, wheeled and told to scroll, and what its touch handling hears meanwhile.

namespace {

struct Heard {
    int tag;
    std::string name;
    Value body;
};

// A root view (tag 1) with a 300 × 400 list (tag 2) whose content (tag 3) is 2,000 points tall and
// holds a row (tag 4) at the top, mounted through the view registry as a batch of the UI manager.
class ReactScrollViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = Window::create({0, 0, 375, 667});
        window->makeKeyAndVisible();
        root = View::create({0, 0, 375, 667});
        window->addSubview(root);
        registry = std::make_shared<ViewRegistry>(
            [this](int tag, const std::string& name, Value body) { events.push_back({tag, name, std::move(body)}); });
        registry->addRoot(1, root);
        root->addGestureRecognizer(TouchHandler::create(registry, [this](Value touch) {
            touches.push_back(touch[0].get<std::string>());
        }));
        MountBatch batch;
        batch.created = {{2, "RCTScrollView", {{"scrollEventThrottle", 0.0001}, {"alwaysBounceVertical", true}}},
                         {3, "RCTScrollContentView", Value::object()},
                         {4, "RCTView", {{"testID", "row"}}}};
        batch.children = {{1, {2}}, {2, {3}}, {3, {4}}};
        batch.frames = {{2, {0, 100, 300, 400}}, {3, {0, 0, 300, 2000}}, {4, {0, 0, 300, 60}}};
        registry->apply(batch);
        list = std::dynamic_pointer_cast<ReactScrollView>(registry->view(2));
        ASSERT_TRUE(list);
        window->layoutIfNeeded();
    }
    void TearDown() override { kit::testing::ManualMainLoop::uninstall(); }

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
        for (int frame = 0; frame < 1200 && loop->pendingTimers() > 0; ++frame)
            loop->advance(1.0 / 60);
    }
    std::vector<std::string> names(bool withScrolls = false) const
    {
        std::vector<std::string> list;
        for (const auto& heard : events)
            if (withScrolls || heard.name != "topScroll")
                list.push_back(heard.name);
        return list;
    }
    std::vector<Heard> scrolls() const
    {
        std::vector<Heard> list;
        for (const auto& heard : events)
            if (heard.name == "topScroll")
                list.push_back(heard);
        return list;
    }
    void command(const Value& name, Value arguments)
    {
        MountBatch batch;
        batch.commands = {{2, name, std::move(arguments)}};
        registry->apply(batch);
    }
    double offsetY() const { return list->scrollView()->contentOffset().y; }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> root;
    std::shared_ptr<ViewRegistry> registry;
    std::shared_ptr<ReactScrollView> list;
    std::vector<Heard> events;
    std::vector<std::string> touches;
};

}  // namespace

TEST_F(ReactScrollViewFixture, ADragIsHeardAsReactNativesScrollEventsAndCancelsTheScriptsTouch)
{
    drag({150, 450}, {150, 250}, 6);
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"topScrollBeginDrag", "topScrollEndDrag", "topMomentumScrollBegin",
                                                 "topMomentumScrollEnd"}));
    EXPECT_EQ(touches, (std::vector<std::string>{"topTouchStart", "topTouchCancel"}))
        << "a Pressable under the finger must not fire";
    for (const auto& heard : events)
        EXPECT_EQ(heard.tag, 2);

    const auto all = scrolls();
    ASSERT_GT(all.size(), 10u);
    const Value& last = all.back().body;
    EXPECT_DOUBLE_EQ(last["contentOffset"]["y"].get<double>(), offsetY());
    EXPECT_GT(offsetY(), 190);
    EXPECT_EQ(last["contentSize"], (Value{{"width", 300}, {"height", 2000}}));
    EXPECT_EQ(last["layoutMeasurement"], (Value{{"width", 300}, {"height", 400}}));
    EXPECT_EQ(last["contentInset"], (Value{{"top", 0}, {"left", 0}, {"bottom", 0}, {"right", 0}}));
    EXPECT_EQ(last["zoomScale"], 1);
    EXPECT_EQ(last["target"], 2);

    const Value& ended = events[std::find_if(events.begin(), events.end(), [](const Heard& h) { return h.name == "topScrollEndDrag"; })
                                - events.begin()]
                             .body;
    EXPECT_GT(ended["velocity"]["y"].get<double>(), 1) << "points per millisecond, the offset growing";
    EXPECT_DOUBLE_EQ(ended["targetContentOffset"]["y"].get<double>(), offsetY()) << "where the glide came to rest";

    // A tap on the row, back at the top: the script's touch ends, and the list hears nothing.
    command("scrollTo", Value::array({0, 0, false}));
    events.clear();
    touches.clear();
    const Point onRow = registry->view(4)->convertPointTo({150, 30}, nullptr);
    ASSERT_EQ(onRow, (Point{150, 130}));
    window->sendTouch(TouchPhase::began, onRow);
    window->sendTouch(TouchPhase::ended, onRow);
    EXPECT_EQ(touches, (std::vector<std::string>{"topTouchStart", "topTouchEnd"}));
    EXPECT_TRUE(events.empty()) << names(true).front();
}

TEST_F(ReactScrollViewFixture, AThrottleSpacesTheScrollEventsButTheLastOffsetIsAlwaysHeard)
{
    static const struct {
        double throttleMs;
        size_t fewest, most;
    } cases[] = {{0, 30, 30}, {16, 30, 30}, {100, 4, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.throttleMs);
        MountBatch batch;
        batch.updated = {{2, {{"scrollEventThrottle", c.throttleMs}}}};
        registry->apply(batch);
        command("scrollTo", Value::array({0, 0, false}));
        settle();
        events.clear();
        // Thirty wheel steps of 10 points, a frame apart.
        for (int step = 0; step < 30; ++step) {
            window->sendScroll({150, 300}, {0, 10});
            loop->advance(0.016);
        }
        settle();
        const auto all = scrolls();
        EXPECT_GE(all.size(), c.fewest);
        EXPECT_LE(all.size(), c.most);
        ASSERT_FALSE(all.empty());
        EXPECT_DOUBLE_EQ(all.back().body["contentOffset"]["y"].get<double>(), 300);
    }
}

TEST_F(ReactScrollViewFixture, TheScriptsCommandsMoveTheListByNameOrByNumber)
{
    static const struct {
        const char* name;
        Value command;
        Value arguments;
        double y;
    } cases[] = {
        {"scrollTo at once", "scrollTo", Value::array({0, 500, false}), 500},
        {"scrollTo by number, animated", 1, Value::array({0, 800, true}), 800},
        {"scrollTo past the end stops at the end", "scrollTo", Value::array({0, 9000, false}), 1600},
        {"scrollTo without numbers is ignored", "scrollTo", Value::array({"far", nullptr}), 1600},
        {"scrollTo the top", "scrollTo", Value::array({0, 0, true}), 0},
        {"scrollToEnd", "scrollToEnd", Value::array({true}), 1600},
        {"scrollToEnd by number, at once", 2, Value::array({false}), 1600},
        {"an unknown command changes nothing", "zoomOut", Value::array(), 1600},
        {"a number out of the list changes nothing", 42, Value::array(), 1600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        command(c.command, c.arguments);
        settle();
        EXPECT_DOUBLE_EQ(offsetY(), c.y);
    }
    EXPECT_EQ(list->description()["contentOffset"], (Value{{"x", 0}, {"y", 1600}}));
    // An animated scroll ends as a glide does, so the list knows the content is at rest.
    events.clear();
    command("scrollTo", Value::array({0, 100, true}));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"topMomentumScrollEnd"}));
    command("flashScrollIndicators", Value::array());
    EXPECT_FALSE(list->scrollView()->verticalScrollIndicator()->isHidden());
}

TEST_F(ReactScrollViewFixture, PropsTurnDraggingOffSnapTheRestingPlaceAndSetTheStartingOffset)
{
    MountBatch off;
    off.updated = {{2, {{"scrollEnabled", false}}}};
    registry->apply(off);
    drag({150, 450}, {150, 250}, 10, 0.5);
    EXPECT_DOUBLE_EQ(offsetY(), 0);
    EXPECT_EQ(touches.back(), "topTouchEnd") << "the script keeps the touch";

    MountBatch snapping;
    snapping.updated = {{2, {{"scrollEnabled", nullptr}, {"snapToInterval", 120}, {"decelerationRate", 0.99}}}};
    registry->apply(snapping);
    drag({150, 450}, {150, 300}, 10);
    settle();
    EXPECT_DOUBLE_EQ(std::fmod(offsetY(), 120), 0) << offsetY();
    EXPECT_GT(offsetY(), 0);

    MountBatch bad;
    bad.updated = {{2, {{"bounces", "sometimes"}, {"decelerationRate", "slow"}, {"contentOffset", {{"x", 0}, {"y", 250}}}}}};
    registry->apply(bad);
    EXPECT_TRUE(list->scrollView()->bounces());
    EXPECT_DOUBLE_EQ(list->scrollView()->decelerationRate(), ScrollView::normalDecelerationRate);
    EXPECT_DOUBLE_EQ(offsetY(), 250);
}

TEST_F(ReactScrollViewFixture, TheContentSizeFollowsTheContentsLayout)
{
    MountBatch longer;
    longer.frames = {{3, {0, 0, 300, 5000}}};
    registry->apply(longer);
    window->sendScroll({150, 300}, {0, 10000});
    EXPECT_DOUBLE_EQ(offsetY(), 4600);
    EXPECT_EQ(scrolls().back().body["contentSize"]["height"], 5000);
}
