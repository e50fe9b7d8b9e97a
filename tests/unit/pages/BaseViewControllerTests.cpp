/*
 * Exercises a page controller through its getters and simulated touches: bar and content frames,
 * placeholders for results and lists, toast and loading overlays, the back button and the status
 * bar. All tests but the last share a fixture that puts the page on a navigation stack in a window
 * and swaps the main loop for one driven by hand. Frames are therefore read after a forced layout,
 * and posted or timed work shows up only once the test runs or advances the loop.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "common/Colors.h"
#include "pages/BaseViewController.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Hud.h"
#include "platform/ui/NavigationController.h"
#include "tests/unit/support/TestApp.h"

namespace {

// The page sits above a plain root controller, so the stack holds two and the back button has
// somewhere to return to. GoogleTest builds a new fixture, and so a new page, for each test.
class BasePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = TestApp::freshWindow();
        navigation = kit::NavigationController::create(kit::ViewController::create());
        window->setRootViewController(navigation);
        navigation->pushViewController(page, false);
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        kit::Application::shared().setDelegate({});
        kit::testing::ManualMainLoop::uninstall();
    }

    // Looks at direct subviews only and returns null when none is a placeholder. A second match
    // fails the test but does not stop the loop, so the last one found is returned.
    std::shared_ptr<EmptyVIew> placeholderIn(const std::shared_ptr<kit::View>& view)
    {
        std::shared_ptr<EmptyVIew> found;
        for (const auto& subview : view->subviews()) {
            if (auto empty = std::dynamic_pointer_cast<EmptyVIew>(subview)) {
                EXPECT_FALSE(found) << "more than one placeholder";
                found = empty;
            }
        }
        return found;
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::NavigationController> navigation;
    std::shared_ptr<BaseViewController> page = BaseViewController::create();
};

}  // namespace

TEST_F(BasePageTest, BarAndContentViewOnTheNotchedPhoneShownAndHidden)
{
    auto bar = page->hdNavigationBar();
    // 88 is the 44 points above the title row plus the row's own 44. Views in that row are
    // centred: (375 − 200) / 2 = 87.5 and (44 − 40) / 2 = 2 for the title, (44 − 25) / 2 = 9.5 for
    // the left view.
    EXPECT_EQ(bar->frame(), kit::Rect(0, 0, 375, 88));
    EXPECT_EQ(bar->navigationBarView()->frame(), kit::Rect(0, 44, 375, 44));
    EXPECT_EQ(bar->titleLabel()->frame(), kit::Rect(87.5, 2, 200, 40));
    EXPECT_EQ(page->leftView()->frame(), kit::Rect(10, 9.5, 25, 25));
    EXPECT_TRUE(page->leftView()->clipsToBounds());
    EXPECT_EQ(bar->bgImgView()->frame(), kit::Rect(0, 0, 375, 88));
    EXPECT_EQ(page->hdContentView()->frame(), kit::Rect(0, 88, 375, 724));
    EXPECT_EQ(page->view()->subviews().back(), bar);
    EXPECT_EQ(*page->view()->backgroundColor(), colorFromHex("#F8F8F8", 1.0));

    page->setHiddenNavBar(true);
    window->layoutIfNeeded();
    EXPECT_EQ(bar->superview(), nullptr);
    EXPECT_EQ(page->hdContentView()->frame(), kit::Rect(0, 0, 375, 812));
    EXPECT_TRUE(page->hiddenNavBar());
}

TEST_F(BasePageTest, ARemadeBarAfterHidingHasNoTitle)
{
    page->setTitle("彩票大厅");
    EXPECT_EQ(page->hdNavigationBar()->titleLabel()->text(), "彩票大厅");
    page->setHiddenNavBar(true);
    // Asking for the bar while it is hidden still yields one, but outside the view tree. Showing
    // the bar later attaches this same object without copying the page's title into it.
    auto offScreen = page->hdNavigationBar();
    EXPECT_EQ(offScreen->superview(), nullptr);
    page->setHiddenNavBar(false);
    window->layoutIfNeeded();
    EXPECT_EQ(page->hdNavigationBar(), offScreen);
    EXPECT_EQ(offScreen->superview(), page->view());
    EXPECT_EQ(offScreen->title(), "");
    EXPECT_EQ(offScreen->titleLabel()->text(), std::nullopt);
    EXPECT_EQ(page->hdContentView()->frame(), kit::Rect(0, 88, 375, 724));
    EXPECT_EQ(page->title(), "彩票大厅");
}

TEST_F(BasePageTest, CheckResultPicksThePlaceholderFromTheResult)
{
    // `noResult` wins over a status of 1, and a result whose code was cleared counts as a network
    // anomaly although its JSON said 1. Only a status of 1 with neither change is answered with
    // true and no placeholder.
    static const struct {
        const char* json;
        bool noResult;
        bool clearCode;
        bool answer;
        std::optional<EmptyTipType> shown;
    } cases[] = {
        {R"({"status": 1})", true, false, false, EmptyTipType::EMPTYTYPE_NO_DATA},
        {R"({"status": 1})", false, false, true, std::nullopt},
        {R"({"status": -1009})", false, false, false, EmptyTipType::EMPTYTYPE_NO_NETWORK},
        {R"({"status": 888890})", false, false, false, EmptyTipType::EMPTYTYPE_RECHARGE_NO_OPEN},
        {R"({"status": -1, "msg": "网络异常"})", false, false, false, EmptyTipType::EMPTYTYPE_ANOMALY_NETWORK},
        {R"({"status": 1})", false, true, false, EmptyTipType::EMPTYTYPE_ANOMALY_NETWORK},
    };
    const std::map<EmptyTipType, std::string> texts = {
        {EmptyTipType::EMPTYTYPE_NO_DATA, "暂无内容"},
        {EmptyTipType::EMPTYTYPE_NO_NETWORK, "网络未连接"},
        {EmptyTipType::EMPTYTYPE_ANOMALY_NETWORK, "网络异常"},
        {EmptyTipType::EMPTYTYPE_RECHARGE_NO_OPEN, "未开放支付通道"},
    };
    for (const auto& c : cases) {
        // The cases share one page, so the placeholder of the previous case has to go first; on
        // the first pass there is none.
        page->removeEmptyView();
        auto result = HDResult::create(kit::Value::parse(c.json));
        result->setNoResult(c.noResult);
        if (c.clearCode)
            result->setErrorCode(std::nullopt);
        EXPECT_EQ(page->checkResult(result), c.answer) << c.json;
        window->layoutIfNeeded();
        auto shown = placeholderIn(page->hdContentView());
        if (!c.shown) {
            EXPECT_FALSE(shown) << c.json;
            EXPECT_FALSE(page->emptyView());
            continue;
        }
        ASSERT_TRUE(shown) << c.json;
        EXPECT_EQ(shown, page->emptyView());
        EXPECT_EQ(shown->tipStringLabel()->text(), texts.at(*c.shown)) << c.json;
        EXPECT_EQ(shown->frame(), kit::Rect(0, 0, 375, 724));
        // The page makes itself the delegate, so a tap on the placeholder's button comes back to
        // it.
        EXPECT_EQ(shown->delegate(), page);
    }
}

TEST_F(BasePageTest, TwoPlaceholdersInARowLeaveOneAndSuccessTakesItAway)
{
    auto failure = HDResult::create({{"status", -1}, {"msg", "网络异常"}});
    page->checkResult(failure);
    // Holding the first placeholder lets the test see that the second is a new object and that the
    // first left the view tree instead of being covered.
    auto first = page->emptyView();
    page->showEmptyView(EmptyTipType::EMPTYTYPE_NO_NETWORK, page->hdContentView());
    EXPECT_NE(page->emptyView(), first);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(placeholderIn(page->hdContentView()), page->emptyView());

    EXPECT_TRUE(page->checkResult(HDResult::create({{"status", 1}})));
    EXPECT_EQ(placeholderIn(page->hdContentView()), nullptr);
    EXPECT_TRUE(page->checkResult(HDResult::create({{"status", 1}})));  // nothing to remove: still true
}

TEST_F(BasePageTest, CheckListShowsNoDataForAnEmptyListOverTheWholePageAndKeepsTheBarOnTop)
{
    // checkList uses the page's whole view where checkResult uses the content view, so the
    // placeholder is 812 points high, not 724, and runs underneath the bar. The bar must therefore
    // still be the last subview.
    page->checkList({});
    window->layoutIfNeeded();
    auto shown = placeholderIn(page->view());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->tipStringLabel()->text(), "暂无内容");
    EXPECT_EQ(shown->frame(), kit::Rect(0, 0, 375, 812));
    EXPECT_EQ(page->view()->subviews().back(), page->hdNavigationBar());

    page->checkList({kit::Value(1)});
    EXPECT_EQ(placeholderIn(page->view()), nullptr);
    EXPECT_EQ(page->emptyView(), nullptr);
}

TEST_F(BasePageTest, ToastFromAnyThreadShowsOverTheContentAndLeavesAfterThreeSeconds)
{
    // The thread is joined, so the call has already returned; the overlay is still missing because
    // its creation waits in the main loop until runUntilIdle.
    std::thread([this] { page->showToast("已复制"); }).join();
    EXPECT_FALSE(kit::Hud::forView(page->hdContentView()));
    loop->runUntilIdle();
    auto toast = kit::Hud::forView(page->hdContentView());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->mode(), kit::HudModeText);
    EXPECT_EQ(toast->labelText(), "已复制");
    // Just short of three seconds. The next step brings the total to 3.9, past the limit with some
    // time to spare.
    loop->advance(2.9);
    EXPECT_EQ(toast->superview(), page->hdContentView());
    loop->advance(1);
    EXPECT_EQ(toast->superview(), nullptr);
}

TEST_F(BasePageTest, LoadingOverlayIsAnIndeterminateBoxMovedUpAndHidesOnRequest)
{
    auto content = page->hdContentView();
    page->showLoading(content);
    loop->runUntilIdle();
    auto loading = kit::Hud::forView(content);
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->mode(), kit::HudModeIndeterminate);
    EXPECT_EQ(loading->labelText(), "加载中...");
    EXPECT_EQ(loading->labelFont()->pointSize(), 12);
    // The sum is −132, and a negative y moves the box up from the centre.
    EXPECT_EQ(loading->offset().y, -(44 + 88));
    EXPECT_EQ(loading->bezelStyle(), kit::HudBackgroundStyleSolidColor);

    page->hideLoading(content);
    loop->runUntilIdle();
    loop->advance(1);
    EXPECT_EQ(loading->superview(), nullptr);
}

TEST_F(BasePageTest, BackButtonPopsThePageAndAppearanceRelocksPortrait)
{
    // Set to 1 by hand, so the 2 read below has to come from pushing the next page.
    TestApp::delegate()->setBlockRotation(1);
    auto next = BaseViewController::create();
    navigation->pushViewController(next, false);
    EXPECT_EQ(TestApp::delegate()->blockRotation(), 2);

    window->layoutIfNeeded();
    // (12, 12) is close to the middle of the 25 × 25 left view; the null target turns it into the
    // window coordinates that sendTouch takes.
    const kit::Point back = next->leftView()->convertPointTo({12, 12}, nullptr);
    window->sendTouch(kit::TouchPhase::began, back);
    window->sendTouch(kit::TouchPhase::ended, back);
    loop->advance(1);
    EXPECT_EQ(navigation->topViewController(), page);

    // Off any stack the back button does nothing: no stack loses a page, none is shown or taken away.
    auto alone = BaseViewController::create();
    alone->leftBtnClickWithButton(nullptr);
    loop->advance(1);
    // The two are the plain root and `page`, since the tap above already popped `next`.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->topViewController(), page);
    EXPECT_EQ(alone->parentViewController(), nullptr);
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
}

TEST_F(BasePageTest, HidingTheStatusBarAsksTheApplicationWithTheSlideAnimation)
{
    EXPECT_EQ(page->preferredStatusBarStyle(), kit::UIStatusBarStyleLightContent);
    EXPECT_EQ(page->preferredStatusBarUpdateAnimation(), kit::UIStatusBarAnimationSlide);
    // One setter changes both the page's own answer and the application's state, so both are read.
    page->setIsStatusBarHidden(true);
    EXPECT_TRUE(page->prefersStatusBarHidden());
    EXPECT_TRUE(kit::Application::shared().isStatusBarHidden());
    page->setIsStatusBarHidden(false);
    EXPECT_FALSE(kit::Application::shared().isStatusBarHidden());
}

// A plain TEST, because the fixture's SetUp would lay out a window before the profile is chosen.
// The bar is 20 + 44 = 64 points and the content gets 667 − 64 = 603, or all 667 once the bar is
// hidden.
TEST(BasePageOnTheClassicPhone, BarIs64PointsAndTheContentStartsBelowIt)
{
    // The threadsafe style runs the test program afresh for the child instead of only forking it,
    // so the profile is set before the child lays anything out.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kit::Device::useProfile("classic");
            kit::testing::ManualMainLoop::install();
            auto window = TestApp::freshWindow();
            auto page = BaseViewController::create();
            window->setRootViewController(page);
            window->layoutIfNeeded();
            const bool shown = page->hdNavigationBar()->frame() == kit::Rect(0, 0, 375, 64)
                && page->hdContentView()->frame() == kit::Rect(0, 64, 375, 603);
            page->setHiddenNavBar(true);
            window->layoutIfNeeded();
            const bool hidden = page->hdContentView()->frame() == kit::Rect(0, 0, 375, 667);
            std::exit(shown && hidden ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
