#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/script/uimanager/ViewRegistry.h"
#include "platform/script/views/ReactRefreshControl.h"
#include "platform/script/views/ReactScrollView.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Window.h"
#include "tests/unit/render/SurfacePixels.h"
#include "tests/unit/support/LogLines.h"

using namespace kit;
using kit::testing::Pixel;
using kit::testing::pixelAt;

// RCTRefreshControl in its RCTScrollView, as ScrollView.js puts it there for ios: a pull down past its
// band starts a refresh the script hears of, the band stays in view until the script ends the refresh,
// and the script can start and end one itself.

namespace {

// A root view (tag 1) with a 300 × 400 list (tag 2) at (0, 100) holding the refresh control (tag 5,
// in red) and the content (tag 3), as tall as the test says.
class ReactRefreshControlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = Window::create({0, 0, 375, 667});
        window->makeKeyAndVisible();
        root = View::create({0, 0, 375, 667});
        root->setBackgroundColor(Color::white());
        window->addSubview(root);
        registry = std::make_shared<ViewRegistry>([this](int tag, const std::string& name, Value body) {
            if (name.rfind("topScroll", 0) != 0 && name.rfind("topMomentum", 0) != 0)
                events.push_back({name, tag, std::move(body)});
        });
        registry->addRoot(1, root);
    }
    void TearDown() override { kit::testing::ManualMainLoop::uninstall(); }

    void mount(double contentHeight, Value listProps = Value::object())
    {
        MountBatch batch;
        batch.created = {{2, "RCTScrollView", std::move(listProps)},
                         {5, "RCTRefreshControl", {{"refreshing", false}, {"tintColor", 0xffff0000u}}},
                         {3, "RCTScrollContentView", Value::object()}};
        batch.children = {{1, {2}}, {2, {5, 3}}};
        batch.frames = {{2, {0, 100, 300, 400}}, {5, {0, 0, 300, 0}}, {3, {0, 0, 300, contentHeight}}};
        registry->apply(batch);
        list = std::dynamic_pointer_cast<ReactScrollView>(registry->view(2));
        control = std::dynamic_pointer_cast<ReactRefreshControl>(registry->view(5));
        ASSERT_TRUE(list && control);
        window->layoutIfNeeded();
    }
    void update(Value props)
    {
        MountBatch batch;
        batch.updated = {{5, std::move(props)}};
        registry->apply(batch);
    }
    // The finger lifts `rest` seconds after its last move.
    void drag(Point from, Point to, double rest = 0)
    {
        constexpr int steps = 12;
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
        for (int frame = 0; frame < 600 && (list->scrollView()->isDecelerating() || loop->pendingTimers() > 1); ++frame)
            loop->advance(1.0 / 60);
        loop->advance(0.5);
    }
    double offsetY() const { return list->scrollView()->contentOffset().y; }
    size_t refreshes() const
    {
        return static_cast<size_t>(
            std::count_if(events.begin(), events.end(), [](const auto& e) { return e.name == "topRefresh"; }));
    }

    struct Heard {
        std::string name;
        int tag;
        Value body;
    };
    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> root;
    std::shared_ptr<ViewRegistry> registry;
    std::shared_ptr<ReactScrollView> list;
    std::shared_ptr<ReactRefreshControl> control;
    std::vector<Heard> events;
};

}  // namespace

TEST_F(ReactRefreshControlFixture, APullPastTheBandRefreshesAndHoldsItUntilTheScriptEndsTheRefresh)
{
    // Shorter than the list: a refresh control lets it be pulled all the same.
    mount(300);
    drag({150, 150}, {150, 450});
    ASSERT_EQ(refreshes(), 1u) << "heard while the finger is still down";
    EXPECT_EQ(events.back().tag, 5);
    EXPECT_EQ(events.back().body, (Value{{"target", 5}}));
    EXPECT_TRUE(control->isRefreshing());
    EXPECT_EQ(control->description()["refreshing"], true);
    settle();
    EXPECT_DOUBLE_EQ(offsetY(), -ReactRefreshControl::height) << "the band stays in view";
    EXPECT_TRUE(control->spinner()->isSpinning());

    // The band shows the spinner in its tint, above the content.
    const auto surface = Renderer::render(*root, 1);
    int tinted = 0;
    for (int y = 100; y < 160; ++y)
        for (int x = 130; x < 170; ++x)
            tinted += pixelAt(surface.get(), x, y).red > 200 && pixelAt(surface.get(), x, y).green < 150;
    EXPECT_GT(tinted, 10);

    // RefreshControl.js answers with refreshing true, then false when the app is done.
    update({{"refreshing", true}});
    drag({150, 150}, {150, 450});
    settle();
    EXPECT_EQ(refreshes(), 1u) << "one refresh at a time";
    EXPECT_DOUBLE_EQ(offsetY(), -ReactRefreshControl::height);
    update({{"refreshing", false}});
    settle();
    EXPECT_DOUBLE_EQ(offsetY(), 0) << "the band slides away";
    EXPECT_FALSE(control->spinner()->isSpinning());
    EXPECT_FALSE(control->spinner()->isHidden()) << "still, ready for the next pull";
}

TEST_F(ReactRefreshControlFixture, AShortPullOrAPullInTheMiddleOfTheListDoesNotRefresh)
{
    mount(2000);
    drag({150, 150}, {150, 230});
    settle();
    EXPECT_EQ(refreshes(), 0u);
    EXPECT_DOUBLE_EQ(offsetY(), 0);

    // Down the list, a drag down just scrolls back.
    list->scrollView()->setContentOffset({0, 500});
    drag({150, 150}, {150, 450}, 0.5);
    settle();
    EXPECT_EQ(refreshes(), 0u);
    EXPECT_NEAR(offsetY(), 200, 15) << "the drag, less the finger's first few points";
    EXPECT_FALSE(control->isRefreshing());
}

TEST_F(ReactRefreshControlFixture, TheScriptStartsAndEndsARefreshByPropOrCommand)
{
    mount(2000, {{"contentInset", {{"top", 10}}}});
    list->scrollView()->setContentOffset({0, -10});
    update({{"refreshing", true}});
    settle();
    EXPECT_DOUBLE_EQ(offsetY(), -10 - ReactRefreshControl::height) << "at the top, the band slides in under the inset";
    EXPECT_EQ(refreshes(), 0u) << "the script's own refresh is not told back";

    MountBatch end;
    end.commands = {{5, "setNativeRefreshing", Value::array({false})}};
    registry->apply(end);
    settle();
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_DOUBLE_EQ(offsetY(), -10);

    // Started down the list, the content stays; back at the top, the band is there.
    list->scrollView()->setContentOffset({0, 500});
    update({{"refreshing", true}});
    settle();
    EXPECT_DOUBLE_EQ(offsetY(), 500);
    list->scrollView()->setContentOffset({0, -10});
    drag({150, 150}, {150, 300});
    settle();
    EXPECT_DOUBLE_EQ(offsetY(), -10 - ReactRefreshControl::height);

    kit::testing::LogLines log;
    MountBatch bad;
    bad.commands = {{5, "setNativeRefreshing", Value::array({"no"})}, {5, 7, Value::array({false})}};
    registry->apply(bad);
    EXPECT_TRUE(control->isRefreshing());
    EXPECT_EQ(log.count(log::Level::warn), 2u);
}
