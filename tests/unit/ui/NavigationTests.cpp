/*
 * Checks a navigation stack: the order of lifecycle calls, the drag that pops a page, and where
 * views end up when pushes, pops and rotations overlap. Pages write their calls into one journal,
 * which the tests compare with the expected order. An animated push or pop changes the stack and
 * sends the "will" calls at once; the "did" calls and the removal of the old view come once the
 * loop has been advanced by the transition's duration. An unanimated one does it all before
 * returning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace {

// Shared by all pages in these tests, so the entries of two pages keep their order relative to
// each other. It outlives a single test, which is why SetUp empties it.
std::vector<std::string> journal;

class Page : public kit::ViewController {
public:
    static std::shared_ptr<Page> create(std::string name)
    {
        std::shared_ptr<Page> page(new Page);
        page->name_ = std::move(name);
        return page;
    }
    // Left without an animated mark, as loading has no such flag. It comes first in a push, ahead
    // of the leaving page's willDisappear.
    void viewDidLoad() override { journal.push_back(name_ + " didLoad"); }
    void viewWillAppear(bool animated) override { note("willAppear", animated); }
    void viewDidAppear(bool animated) override { note("didAppear", animated); }
    void viewWillDisappear(bool animated) override { note("willDisappear", animated); }
    void viewDidDisappear(bool animated) override { note("didDisappear", animated); }
    void didMoveToParentViewController(const std::shared_ptr<kit::ViewController>& parent) override
    {
        // A null parent means the page has left its container, and gets an entry of its own so
        // that arriving and leaving can be told apart.
        journal.push_back(name_ + (parent ? " didMove" : " didMove(none)"));
    }

private:
    void note(const char* what, bool animated) { journal.push_back(name_ + " " + what + (animated ? "(animated)" : "")); }
    std::string name_;
};

// A page locked in landscape: it turns the device as it appears and back as it leaves.
class LandscapePage : public kit::ViewController {
public:
    static std::shared_ptr<LandscapePage> create() { return std::shared_ptr<LandscapePage>(new LandscapePage); }
    void viewWillAppear(bool) override { kit::Device::currentDevice().setValueForKey("orientation", 3); }
    void viewWillDisappear(bool) override { kit::Device::currentDevice().setValueForKey("orientation", 1); }
};

// A square counts as upright.
bool isLandscape(const kit::Rect& rect)
{
    return rect.width() > rect.height();
}

class NavigationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal.clear();
        loop = kit::testing::ManualMainLoop::install();
        window = kit::Window::create({0, 0, 375, 667});
        navigation = kit::NavigationController::create(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Showing the window makes the home page load and appear; those entries are dropped so
        // that each test's journal begins with its own first action.
        journal.clear();
    }
    void TearDown() override
    {
        // The device is shared and a test may leave it turned or changed, so the profile is set
        // again for the tests that follow.
        kit::Device::useProfile("notched");
        kit::testing::ManualMainLoop::uninstall();
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<Page> home = Page::create("home");
    std::shared_ptr<kit::NavigationController> navigation;
};

}  // namespace

TEST_F(NavigationFixture, AnimatedPushAndPopCallTheLifecycleInThePhonesOrder)
{
    auto game = Page::create("game");
    navigation->pushViewController(game, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"game didLoad", "home willDisappear(animated)", "game willAppear(animated)"}));
    EXPECT_EQ(navigation->topViewController(), game);
    EXPECT_EQ(game->navigationController(), navigation);

    loop->advance(kit::NavigationController::transitionDuration);
    EXPECT_EQ(journal, (std::vector<std::string>{"game didLoad", "home willDisappear(animated)", "game willAppear(animated)",
                                                 "home didDisappear(animated)", "game didAppear(animated)", "game didMove"}));
    EXPECT_EQ(game->view()->frame(), navigation->view()->bounds());
    EXPECT_EQ(home->view()->superview(), nullptr);

    journal.clear();
    EXPECT_EQ(navigation->popViewController(true), game);
    EXPECT_EQ(journal, (std::vector<std::string>{"game willDisappear(animated)", "home willAppear(animated)"}));
    loop->advance(kit::NavigationController::transitionDuration);
    EXPECT_EQ(journal, (std::vector<std::string>{"game willDisappear(animated)", "home willAppear(animated)",
                                                 "game didDisappear(animated)", "home didAppear(animated)", "game didMove(none)"}));
    EXPECT_EQ(game->parentViewController(), nullptr);
    EXPECT_EQ(game->view()->superview(), nullptr);
    // With only the home page left, a pop returns null and changes nothing.
    EXPECT_EQ(navigation->popViewController(false), nullptr);  // the root stays
}

TEST_F(NavigationFixture, UnanimatedPushFinishesAtOnceAndThePopGestureFollowsTheStack)
{
    EXPECT_FALSE(navigation->interactivePopGestureRecognizer()->isEnabled());
    auto game = Page::create("game");
    navigation->pushViewController(game, false);
    EXPECT_EQ(journal.back(), "game didMove");
    EXPECT_TRUE(navigation->interactivePopGestureRecognizer()->isEnabled());

    // A drag from the left edge takes the page away.
    window->sendTouch(kit::TouchPhase::began, {5, 300});
    // The drag starts 5 points from the edge and ends at 250 of 375, well past the middle. The
    // loop is then advanced so that the rest of the slide can finish before the stack is read.
    window->sendTouch(kit::TouchPhase::moved, {60, 300});
    window->sendTouch(kit::TouchPhase::moved, {250, 300});
    window->sendTouch(kit::TouchPhase::ended, {250, 300});
    loop->advance(1);
    EXPECT_EQ(navigation->topViewController(), home);
    EXPECT_FALSE(navigation->interactivePopGestureRecognizer()->isEnabled());
}

TEST_F(NavigationFixture, AViewArrivingAsTheInterfaceTurnsTakesTheTurnedSizeAtOnce)
{
    // Pages place things from their own size before the next layout pass (the floating button at the
    // first navigation): their view must already have the turned size.
    auto game = LandscapePage::create();
    // The page turns the device in its viewWillAppear, so the window changes size in the middle of
    // this push. The frames are compared before the loop moves, while the slide is still under
    // way.
    navigation->pushViewController(game, true);
    ASSERT_TRUE(isLandscape(window->bounds()));
    EXPECT_EQ(game->view()->bounds(), navigation->view()->bounds());
    EXPECT_EQ(game->view()->frame(), navigation->view()->bounds());  // where the slide ends

    loop->advance(kit::NavigationController::transitionDuration);
    // The leaving page turns the device back in viewWillDisappear, so the home view, last laid out
    // upright and out of the tree since, has to fit the upright size again.
    navigation->popViewController(true);
    ASSERT_FALSE(isLandscape(window->bounds()));
    EXPECT_EQ(home->view()->frame(), navigation->view()->bounds());
}

TEST_F(NavigationFixture, APagePushedAndPoppedWhileOthersStillSlideLeavesThePageUnderItOnScreen)
{
    // Two pages pushed at once, the second popping itself at once (a page that goes back as soon as it
    // loads): the first page's own push finishing late must not take its view away again.
    auto under = Page::create("under");
    auto over = Page::create("over");
    navigation->pushViewController(under, true);
    navigation->pushViewController(over, true);
    // The loop has not moved since the first push, so three transitions are pending together and
    // all finish within the single advance below.
    navigation->popViewController(true);
    loop->advance(kit::NavigationController::transitionDuration);

    EXPECT_EQ(navigation->topViewController(), under);
    EXPECT_EQ(under->view()->superview(), navigation->view());
    EXPECT_EQ(under->view()->frame(), navigation->view()->bounds());
    EXPECT_EQ(over->view()->superview(), nullptr);
    EXPECT_EQ(home->view()->superview(), nullptr);
    // Compares whole entries, so "over didMove(none)" is not counted as "over didMove". The page
    // popped early must report only that it left, never that it arrived.
    const auto noted = [](const std::string& entry) { return std::count(journal.begin(), journal.end(), entry); };
    EXPECT_EQ(noted("under didAppear(animated)"), 1);
    EXPECT_EQ(noted("over didMove(none)"), 1);
    EXPECT_EQ(noted("over didMove"), 0);
}
