/*
 * Checks how a request to open an address in another app is asked about, carried out or dropped.
 * The fixture puts a hand-run main loop, a recording web engine and a recording opener in place,
 * so a test makes its requests, runs the loop until idle and then reads what came out: the
 * messages of alerts shown, the addresses opened and the outcomes passed to callbacks. The
 * member's answer goes in through tap(), which presses an alert button and runs the loop again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pages/AppInvokeModel.h"
#include "pages/HandOff.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/testing/RecordingWebEngine.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/web/UserGesture.h"
#include "tests/unit/support/AlertTaps.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/RecordingOpener.h"
#include "tests/unit/support/TestApp.h"

namespace {

class HandOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        engine = kit::testing::RecordingWebEngine::install();
        window = TestApp::freshWindow();
        window->setRootViewController(kit::ViewController::create());
        kit::Application::shared().setURLOpener(opener);
        kit::AlertController::shownAlerts().set(
            [this](const kit::AlertController& alert) { alerts.push_back(alert.message().value_or("")); });
    }
    // The hooks set in SetUp are shared by the whole process, so they are cleared before the next
    // test. The alert goes first because dismissAlert() runs the loop, which must still be
    // installed.
    void TearDown() override
    {
        dismissAlert();
        kit::AlertController::shownAlerts().set({});
        kit::Application::shared().setURLOpener(nullptr);
        kit::WebEngine::install(nullptr);
        kit::testing::ManualMainLoop::uninstall();
    }

    std::shared_ptr<kit::AlertController> shownAlert() { return kit::testing::shownAlert(*window); }
    // ASSERT_TRUE returns from this helper alone, so after a missing button the calling test still
    // goes on to its own checks.
    void tap(const std::string& title)
    {
        ASSERT_TRUE(kit::testing::tapAlertButton(*window, title));
        loop->runUntilIdle();
    }
    void dismissAlert()
    {
        if (auto alert = shownAlert())
            alert->dismissViewController(false);
        loop->runUntilIdle();
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<kit::testing::RecordingWebEngine> engine;
    std::shared_ptr<kit::Window> window;
    // An address with a scheme outside this set, such as alipays, counts as one no app opens.
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>(std::set<std::string>{"weixin", "itms-apps"});
    std::vector<std::string> alerts;
};

TEST_F(HandOffTest, WithoutATapTheMemberIsAskedAndDecides)
{
    const auto address = *kit::URL::parse("weixin://pay");
    for (const char* answer : {"取消", "打开"}) {
        SCOPED_TRACE(answer);
        // Both answers run in one fixture, so the records are emptied to let the second pass
        // compare against exact lists.
        alerts.clear();
        opener->opened.clear();
        std::vector<handoff::Outcome> outcomes;
        handoff::openInAnotherApp(address, false, [&](handoff::Outcome outcome) { outcomes.push_back(outcome); });
        loop->runUntilIdle();
        ASSERT_EQ(alerts, std::vector<std::string>{"网页请求打开其他应用（weixin:）链接，是否打开？"});
        EXPECT_TRUE(opener->opened.empty()) << "nothing opens before the member says so";
        EXPECT_EQ(shownAlert()->actions().size(), 2u);
        tap(answer);
        const bool opens = std::string(answer) == "打开";
        EXPECT_EQ(opener->opened, opens ? std::vector<std::string>{"weixin://pay"} : std::vector<std::string>{});
        EXPECT_EQ(outcomes, std::vector{opens ? handoff::Outcome::opened : handoff::Outcome::declined});
    }
}

TEST_F(HandOffTest, OneHandOffAtATimeARequestLoopGivesOneAsk)
{
    kit::testing::LogLines log;
    std::vector<handoff::Outcome> outcomes;
    // All fifteen requests are made before the loop runs. One becomes the ask and is still
    // undecided when outcomes is checked, so 15 - 1 = 14 callbacks have reported dropped, and the
    // log mentions it once.
    for (int i = 0; i < 15; ++i)
        handoff::openInAnotherApp(*kit::URL::parse("weixin://pay"), false,
                                  [&](handoff::Outcome outcome) { outcomes.push_back(outcome); });
    loop->runUntilIdle();
    const std::size_t dropped = log.count("dropped");
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(outcomes, std::vector<handoff::Outcome>(14, handoff::Outcome::dropped));
    EXPECT_EQ(dropped, 1u);
    tap("打开");
    EXPECT_EQ(opener->opened, std::vector<std::string>{"weixin://pay"});

    // Over, the next request is heard again; with a tap it goes at once.
    const kit::UserGestureScope tapped(true);
    handoff::openInAnotherApp(*kit::URL::parse("weixin://pay"), kit::isHandlingUserGesture());
    loop->runUntilIdle();
    EXPECT_EQ(opener->opened.size(), 2u);
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(HandOffTest, AnAddressNoAppOpensIsNeitherAskedAboutNorKeepsOthersWaiting)
{
    std::vector<handoff::Outcome> outcomes;
    // The address that can't be opened must not hold the single place for a hand-off, or the
    // tapped request right after it would be dropped instead of opened.
    handoff::openInAnotherApp(*kit::URL::parse("alipays://x"), false, [&](handoff::Outcome outcome) { outcomes.push_back(outcome); });
    handoff::openInAnotherApp(*kit::URL::parse("weixin://pay"), true, [&](handoff::Outcome outcome) { outcomes.push_back(outcome); });
    loop->runUntilIdle();
    EXPECT_TRUE(alerts.empty());
    // Sorted so the check doesn't depend on which callback runs first.
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector{handoff::Outcome::opened, handoff::Outcome::notOpened}));
}

TEST_F(HandOffTest, AComponentPagesFailedAppLaunchesShowOneAlertAtATime)
{
    auto model = AppInvokeModel::getInstance();
    const kit::UserGestureScope tapped(true);
    for (int i = 0; i < 200; ++i)
        model->weakUpThirdApp("alipays://x");
    loop->runUntilIdle();
    EXPECT_EQ(alerts, std::vector<std::string>{"无法跳转"});
    tap("确定");
    model->weakUpThirdApp("alipays://x");
    loop->runUntilIdle();
    EXPECT_EQ(alerts.size(), 2u) << "once the alert is gone, the next failure shows it again";
}

}  // namespace
