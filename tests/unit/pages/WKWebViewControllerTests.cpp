/*
 * Drives a WKWebViewController through a recording web engine: the tests report navigations,
 * progress, failures, script dialogs and device turns as the engine or device would, then check
 * what the page did in return. ModernPageTest::open() builds the page from a model, pushes it and
 * lets the loop and layout settle, after which web() gives the content whose recorded loads and
 * handlers are read. Leaving the page is tested as closely as opening it, because its buttons, the
 * device orientation, the user agent and the script handlers are all undone on the way out.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/AppShell.h"
#include "pages/EmptyVIew.h"
#include "pages/WKWebViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/TextField.h"
#include "platform/ui/URLOpener.h"
#include "tests/unit/support/GamePageFixture.h"
#include "tests/unit/support/RecordingOpener.h"

namespace {

using kit::testing::RecordingWebContent;

// Fills in blockRotation and gameName when the caller leaves them out, so a test names just the
// fields it is about.
std::shared_ptr<GameModel> model(kit::Value fields)
{
    fields["blockRotation"] = fields.value("blockRotation", 2);
    fields["gameName"] = fields.value("gameName", "捕鱼达人");
    return GameModel::modelWithDictionary(fields);
}

class ModernPageTest : public GamePageFixture {
protected:
    void SetUp() override
    {
        GamePageFixture::SetUp();
        kit::Application::shared().setURLOpener(opener);
        // Keeps the controller itself and not just its text, because tests later press its
        // actions, fill its text fields and dismiss it. The hook passes a const reference, so a
        // share in ownership comes from shared_from_this(), whose base-class pointer is then cast
        // back down.
        kit::AlertController::shownAlerts().set([this](const kit::AlertController& alert) {
            alerts.push_back(std::static_pointer_cast<kit::AlertController>(
                std::const_pointer_cast<kit::ViewController>(alert.shared_from_this())));
        });
    }
    void TearDown() override
    {
        kit::AlertController::shownAlerts().set({});
        kit::Application::shared().setURLOpener(nullptr);
        GamePageFixture::TearDown();
    }

    // By the time this returns the page's own load has been issued, so a test whose gameUrl is an
    // address starts with one request already recorded.
    std::shared_ptr<WKWebViewController> open(std::shared_ptr<GameModel> game)
    {
        auto page = WKWebViewController::initWithGameModel(std::move(game));
        navigation->pushViewController(page, false);
        loop->runUntilIdle();
        window->layoutIfNeeded();
        return page;
    }
    // Asks the page for a decision as if the member had tapped a link. The result is optional, and
    // comparing an empty one with a policy fails, so a page that gives no decision can't pass for
    // one that allows.
    std::optional<kit::WKNavigationActionPolicy> decide(const std::string& address,
                                                      std::optional<std::string> referer = {},
                                                      const std::string& method = "GET")
    {
        kit::URLRequest request(*kit::URL::parse(address));
        request.method = method;
        if (referer)
            request.setValue(*referer, "Referer");
        // The member's own tap: a hand-off goes without asking.
        kit::WebNavigationAction action(request);
        action.userGesture = true;
        return web().decide(action);
    }
    bool showsPlaceholder(const std::shared_ptr<WKWebViewController>& page)
    {
        for (const auto& view : page->hdContentView()->subviews())
            if (std::dynamic_pointer_cast<EmptyVIew>(view))
                return true;
        return false;
    }

    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>(std::set<std::string>{"itms-apps", "mailto", "http"});
    std::vector<std::shared_ptr<kit::AlertController>> alerts;
};

}  // namespace

TEST_F(ModernPageTest, NavigationDecisions)
{
    struct Case {
        const char* key;
        const char* address;
        std::optional<std::string> referer;
        kit::WKNavigationActionPolicy policy;
        // Empty means the decision must not start a load of its own, and the test then requires
        // that nothing was requested.
        std::optional<std::string> reloadedWithReferer;
        std::optional<std::string> opened;
        const char* method = "GET";
    };
    const Case cases[] = {
        {"", "http://127.0.0.1/a", {}, kit::WKNavigationActionPolicyAllow, {}, {}},
        {"", "https://h.test/", {}, kit::WKNavigationActionPolicyAllow, {}, {}},
        {"", "HTTP://h.test/", {}, kit::WKNavigationActionPolicyCancel, {}, "HTTP://h.test/"},
        {"", "about:blank", {}, kit::WKNavigationActionPolicyCancel, {}, {}},
        {"", "itmss://itunes.apple.com/app/id1", {}, kit::WKNavigationActionPolicyCancel, {}, "itms-apps://itunes.apple.com/app/id1"},
        {"", "weixin://pay", {}, kit::WKNavigationActionPolicyCancel, {}, {}},
        {"", "mailto:a@h.test", {}, kit::WKNavigationActionPolicyCancel, {}, "mailto:a@h.test"},
        // "bc": nothing is refused and loaded again (an inner frame's navigation would replace the page,
        // a POST's copy would lose its body); the Referer is set where each document's request is sent.
        {"bc", "http://h.test/p", {}, kit::WKNavigationActionPolicyAllow, {}, {}},
        {"bc", "http://h.test/p", "http://other.test/", kit::WKNavigationActionPolicyAllow, {}, {}},
        {"bc", "http://h.test/p", "http://h.test/p", kit::WKNavigationActionPolicyAllow, {}, {}},
        {"bc", "http://h.test/p", {}, kit::WKNavigationActionPolicyAllow, {}, {}, "POST"},
        {"BC", "http://h.test/p", {}, kit::WKNavigationActionPolicyAllow, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.address);
        // With an empty gameUrl the page loads nothing by itself, so whatever turns up in requests
        // comes from the decision.
        auto page = open(model({{"key", c.key}, {"gameUrl", ""}}));
        opener->opened.clear();
        EXPECT_EQ(web().navigationRefererIsOwnAddress, std::string(c.key) == "bc");
        EXPECT_EQ(decide(c.address, c.referer, c.method), c.policy);
        const auto& requests = web().requests;
        if (c.reloadedWithReferer) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].url.absoluteString(), c.address);
            EXPECT_EQ(requests[0].valueForHTTPHeaderField("Referer"), c.reloadedWithReferer);
        } else {
            EXPECT_TRUE(requests.empty());
        }
        EXPECT_EQ(opener->opened, c.opened ? std::vector<std::string>{*c.opened} : std::vector<std::string>{});
        // The first decision puts up the floating button.
        EXPECT_TRUE(page->gameButton());
        navigation->popViewController(false);
    }
}

TEST_F(ModernPageTest, AMailtoWindowTheMemberTappedOpensAtOnceOneAPageOpenedByItselfIsAskedAbout)
{
    for (const bool tapped : {true, false}) {
        SCOPED_TRACE(tapped ? "tapped" : "by script");
        auto page = open(model({{"gameUrl", ""}}));
        opener->opened.clear();
        alerts.clear();
        kit::WebNavigationAction window(kit::URLRequest(*kit::URL::parse("mailto:a@h.test")));
        window.hasTargetFrame = false;
        window.targetsMainFrame = false;
        window.userGesture = tapped;
        web().client()->newWindowRequested(window);
        ASSERT_EQ(web().requests.size(), 1u) << "loaded in the page, which hands it over";
        // The engine's decision for the app's own load: no tap of its own.
        EXPECT_EQ(web().decide(kit::WebNavigationAction(web().requests[0])), kit::WKNavigationActionPolicyCancel);
        // The load decided just now carried no gesture, so the tap has to be remembered from the
        // window request for the address to open without asking. In the untapped pass the one
        // alert stays unanswered and nothing opens.
        loop->runUntilIdle();
        EXPECT_EQ(opener->opened, tapped ? std::vector<std::string>{"mailto:a@h.test"} : std::vector<std::string>{});
        EXPECT_EQ(alerts.size(), tapped ? 0u : 1u);
        if (!alerts.empty())
            alerts[0]->dismissViewController(false);
        navigation->popViewController(false);
        loop->runUntilIdle();
    }
}

TEST_F(ModernPageTest, ContentLoads)
{
    struct Case {
        const char* key;
        const char* content;
        std::optional<std::string> html;
        std::optional<std::string> address;
    };
    // Markup is loaded as HTML with its outer spaces kept, and an empty string loads nothing. An
    // address loses spaces and tabs at its ends but not a newline, which becomes %0A, and the
    // space inside "a b" becomes %20. With the key fy, existing escapes are escaped again, so %E6
    // turns into %25E6 and # into %23; without it both stay as they are. 游戏 is encoded from its
    // UTF-8 form, three bytes to a character.
    const Case cases[] = {
        {"", " <b>hi</b> ", " <b>hi</b> ", {}},
        {"", "", {}, {}},
        {"", " \thttp://h.test/a b\t ", {}, "http://h.test/a%20b"},
        {"", "http://h.test/a\n", {}, "http://h.test/a%0A"},
        {"", "http://h.test/%E6%B8%B8?x=1#top", {}, "http://h.test/%E6%B8%B8?x=1#top"},
        {"fy", "http://h.test/%E6%B8%B8?x=1#top", {}, "http://h.test/%25E6%25B8%25B8?x=1%23top"},
        {"", "http://h.test/游戏", {}, "http://h.test/%E6%B8%B8%E6%88%8F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " [" + c.content + "]");
        auto page = open(model({{"key", c.key}, {"gameUrl", c.content}}));
        ASSERT_FALSE(engine->contents.empty());
        const auto& loaded = web();
        EXPECT_EQ(loaded.htmlLoads.size(), c.html ? 1u : 0u);
        if (c.html && !loaded.htmlLoads.empty()) {
            EXPECT_EQ(loaded.htmlLoads[0].html, *c.html);
            EXPECT_EQ(loaded.htmlLoads[0].baseURL.scheme(), "https");
        }
        ASSERT_EQ(loaded.requests.size(), c.address ? 1u : 0u);
        if (c.address) {
            EXPECT_EQ(loaded.requests[0].url.absoluteString(), *c.address);
            EXPECT_EQ(loaded.requests[0].timeoutInterval, 60);
            EXPECT_FALSE(loaded.requests[0].valueForHTTPHeaderField("Referer"));
        }
        navigation->popViewController(false);
    }
}

TEST_F(ModernPageTest, ProvisionalFailuresOtherThanCancelAndRefusalPutUpThePlaceholderWhoseRetryReloads)
{
    auto page = open(model({{"gameUrl", "http://127.0.0.1:9/"}}));
    auto client = web().client();
    // Both codes come up in ordinary use: a load is cancelled when another replaces it, and a
    // navigation the page itself refused is reported as an interrupted frame load. A placeholder
    // would then cover content that still works.
    for (long ignored : {kit::NSURLErrorCancelled, kit::WebKitErrorFrameLoadInterruptedByPolicyChange}) {
        client->loadFailed(kit::URLError::withCode(ignored), true);
        EXPECT_FALSE(showsPlaceholder(page)) << ignored;
    }
    client->loadFailed(kit::URLError::withCode(kit::NSURLErrorCannotConnectToHost), true);
    ASSERT_TRUE(showsPlaceholder(page));
    // The network kind: the one with a retry button.
    ASSERT_FALSE(page->emptyView()->tipButton()->isHidden());

    // Calls the button's handler directly. The retry must take the placeholder down and issue the
    // load again, which makes two requests with the one from opening.
    page->emptyView()->tipButtonClickWithSender(page->emptyView()->tipButton());
    EXPECT_FALSE(showsPlaceholder(page));
    EXPECT_EQ(web().requests.size(), 2u);

    // A web process that dies leaves the placeholder, never a blank page.
    client->webProcessTerminated(kit::WebProcessTermination::crashed);
    EXPECT_TRUE(showsPlaceholder(page));
}

TEST_F(ModernPageTest, TheProgressBarHidesAtExactlyOneAndFlattensOnceTheLoadFinishes)
{
    auto page = open(model({{"gameUrl", "http://h.test/"}}));
    web().reportProgress(0.5);
    EXPECT_FALSE(page->progressView()->isHidden());
    EXPECT_FLOAT_EQ(page->progressView()->progress(), 0.5);
    // Pins the limit from below: the bar is still there at 0.999 and goes at 1.0, so a looser
    // comparison would fail.
    web().reportProgress(0.999);
    EXPECT_FALSE(page->progressView()->isHidden());
    web().reportProgress(1.0);
    EXPECT_TRUE(page->progressView()->isHidden());

    web().setTitle("游戏大厅");
    web().client()->loadFinished();
    // The flattened height is read after a layout pass, so a change made through layout has taken
    // effect.
    window->layoutIfNeeded();
    EXPECT_EQ(page->progressView()->height(), 0);
    EXPECT_EQ(navigation->title(), "游戏大厅");
}

TEST_F(ModernPageTest, ScriptPanelsAnswerThePage)
{
    open(model({{"gameUrl", "http://h.test/"}}));
    auto client = web().client();
    // One entry for each answered dialog: whether it was accepted, and the text if it was a
    // prompt. The panels are answered one after another, so the entries stand in the same order as
    // the dialogs.
    std::vector<std::pair<bool, std::optional<std::string>>> answers;
    auto record = [&](bool accepted, std::optional<std::string> text) { answers.emplace_back(accepted, text); };

    client->runScriptDialog(kit::WebScriptDialogKind::alert, "余额不足", "", record);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "余额不足");
    ASSERT_EQ(alerts[0]->actions().size(), 1u);
    EXPECT_EQ(alerts[0]->actions()[0]->title(), "好的");
    alerts[0]->actions()[0]->perform();
    alerts[0]->dismissViewController(false);

    client->runScriptDialog(kit::WebScriptDialogKind::confirm, "确认下注？", "", record);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1]->actions()[0]->title(), "确定");
    EXPECT_EQ(alerts[1]->actions()[1]->title(), "取消");
    alerts[1]->actions()[1]->perform();
    alerts[1]->dismissViewController(false);

    client->runScriptDialog(kit::WebScriptDialogKind::prompt, "昵称", "玩家", record);
    ASSERT_EQ(alerts.size(), 3u);
    // The prompt's alert has an empty title and its field starts empty, without the default 玩家
    // that was passed in. The page therefore gets exactly what is typed, 小明.
    EXPECT_EQ(alerts[2]->title(), "");
    ASSERT_EQ(alerts[2]->textFields().size(), 1u);
    EXPECT_EQ(alerts[2]->textFields()[0]->text(), "");
    alerts[2]->textFields()[0]->setText("小明");
    alerts[2]->actions()[0]->perform();

    const std::vector<std::pair<bool, std::optional<std::string>>> expected = {
        {true, std::nullopt}, {false, std::nullopt}, {true, "小明"}};
    EXPECT_EQ(answers, expected);
}

TEST_F(ModernPageTest, OrientationChanges)
{
    struct Case {
        long blockRotation;
        kit::UIDeviceOrientation turn;
        bool widthChanged;
        bool statusBarHidden;
        bool webHiddenNavBar;
        bool buttonRemade;
    };
    // The first two rows differ in the width alone: the same turn to the right remakes the
    // floating button just when the view's width has changed. A turn to the left keeps the button
    // even at a new width, while portrait remakes it and brings the status bar back. With
    // blockRotation 1, portrait does neither.
    const Case cases[] = {
        {2, kit::UIDeviceOrientationLandscapeRight, false, true, true, false},
        {2, kit::UIDeviceOrientationLandscapeRight, true, true, true, true},
        {2, kit::UIDeviceOrientationLandscapeLeft, true, true, false, false},
        {2, kit::UIDeviceOrientationPortrait, true, false, false, true},
        {1, kit::UIDeviceOrientationPortrait, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.blockRotation) + " → " + std::to_string(c.turn));
        auto page = open(model({{"gameUrl", "http://h.test/"}, {"blockRotation", c.blockRotation}}));
        // The floating button comes with the first navigation decision, and the test needs one
        // from before the turn to compare with.
        decide("http://h.test/");
        const auto button = page->gameButton();
        ASSERT_TRUE(button);
        if (c.widthChanged)
            page->view()->setWidth(page->view()->width() + 100);
        auto& device = kit::Device::currentDevice();
        // Going through Unknown makes the next value a change whatever orientation the device was
        // left in, which matters here because the first two rows turn to the same side.
        device.setValueForKey("orientation", kit::UIDeviceOrientationUnknown);
        device.setValueForKey("orientation", c.turn);
        EXPECT_EQ(page->isStatusBarHidden(), c.statusBarHidden);
        EXPECT_EQ(page->webHiddenNavBar(), c.webHiddenNavBar);
        EXPECT_EQ(page->gameButton() != button, c.buttonRemade);
        navigation->popViewController(false);
    }
}

TEST_F(ModernPageTest, LandscapeRightKeepsTheBackButtonAndEndsTheSwipeBackAndAPageWithoutModelIgnoresPortrait)
{
    auto page = open(model({{"gameUrl", "http://h.test/"}}));
    auto swipeBack = navigation->interactivePopGestureRecognizer();
    // Switched on by hand, so that finding it off afterwards shows the turn did it.
    swipeBack->setEnabled(true);
    auto& device = kit::Device::currentDevice();
    device.setValueForKey("orientation", kit::UIDeviceOrientationUnknown);
    device.setValueForKey("orientation", kit::UIDeviceOrientationLandscapeRight);
    EXPECT_TRUE(page->isStatusBarHidden());
    EXPECT_FALSE(page->leftView()->isHidden());
    EXPECT_FALSE(swipeBack->isEnabled());
    navigation->popViewController(false);
    loop->runUntilIdle();

    // This page has no model. One with a model and blockRotation 2 shows its status bar again in
    // portrait, but this one hides it in landscape and must then leave it hidden.
    auto bare = WKWebViewController::create();
    navigation->pushViewController(bare, false);
    loop->runUntilIdle();
    device.setValueForKey("orientation", kit::UIDeviceOrientationLandscapeLeft);
    ASSERT_TRUE(bare->isStatusBarHidden());
    device.setValueForKey("orientation", kit::UIDeviceOrientationPortrait);
    EXPECT_TRUE(bare->isStatusBarHidden());
    EXPECT_EQ(bare->webHiddenNavBar(), false);
}

TEST_F(ModernPageTest, LandscapeLockedPageHidesItsBarsAndTurnsTheDeviceWhileOnScreen)
{
    auto page = open(model({{"gameUrl", "http://h.test/"}, {"blockRotation", 1}, {"gameName", "赛车"}}));
    EXPECT_TRUE(page->isStatusBarHidden());
    EXPECT_EQ(page->title(), "");
    // Device and interface landscape are named from opposite sides: a device in landscape left
    // shows its interface in landscape right, which is why this value and the preferred interface
    // orientation below differ.
    EXPECT_EQ(kit::Device::currentDevice().orientation(), kit::UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(appShell()->blockRotation(), 1);
    EXPECT_EQ(page->preferredInterfaceOrientationForPresentation(), kit::UIInterfaceOrientationLandscapeRight);

    // Leaving must undo what other pages share: the device returns to portrait, and the shell's
    // blockRotation goes from 1 back to 2.
    navigation->popViewController(false);
    loop->runUntilIdle();
    EXPECT_EQ(kit::Device::currentDevice().orientation(), kit::UIDeviceOrientationPortrait);
    EXPECT_EQ(appShell()->blockRotation(), 2);
}

TEST_F(ModernPageTest, LotteryAndSportsPagesGetTheLotteryButton)
{
    // Keys match exactly: cp and ty get the lottery button, while CP, the empty key and fg get the
    // game button. A page has one or the other, not both.
    for (const char* key : {"cp", "ty", "CP", "", "fg"}) {
        auto page = open(model({{"gameUrl", "http://h.test/"}, {"key", key}}));
        decide("http://h.test/");
        const bool lottery = std::string(key) == "cp" || std::string(key) == "ty";
        EXPECT_EQ(bool(page->lotteryButton()), lottery) << key;
        EXPECT_EQ(bool(page->gameButton()), !lottery) << key;
        navigation->popViewController(false);
        // page still holds the popped controller here, so it is the pop that removed the buttons
        // and not the controller's destruction.
        EXPECT_FALSE(page->lotteryButton() || page->gameButton()) << key;
    }
}

TEST_F(ModernPageTest, TheBackCallbackRunsAfterEveryDisappearance)
{
    auto page = open(model({{"gameUrl", "http://h.test/"}}));
    int calls = 0;
    page->setBackReactCallback([&] { ++calls; });
    // Being covered counts as a disappearance, which makes 1. The first pop below uncovers the
    // page and adds nothing, and the second takes the page away, which makes 2.
    navigation->pushViewController(kit::ViewController::create(), false);
    EXPECT_EQ(calls, 1);
    navigation->popViewController(false);
    navigation->popViewController(false);
    EXPECT_EQ(calls, 2);
}

TEST_F(ModernPageTest, TheFgMarkerIsInTheUserAgentWhileThePageIsOpen)
{
    auto page = open(model({{"gameUrl", "http://h.test/"}, {"key", "fg"}}));
    ASSERT_TRUE(web().answerEvaluation("navigator.userAgent", kit::Value("Mozilla/5.0 ")));
    // The first request goes unmarked: the marker waits for the first document to arrive.
    EXPECT_EQ(web().customUserAgent(), "");
    web().client()->loadCommitted();
    EXPECT_EQ(web().customUserAgent(), "Mozilla/5.0 Browser_Type/Android_APP");
    EXPECT_TRUE(web().settings().allowFileAccessFromFileURLs);
    EXPECT_EQ(kit::UserDefaults::standard()->objectForKey("UserAgent"), kit::Value("Mozilla/5.0 Browser_Type/Android_APP"));

    auto content = engine->contents.back();
    navigation->popViewController(false);
    page.reset();
    // The page waits for the restore's answer before it goes.
    ASSERT_TRUE(content->answerEvaluation("navigator.userAgent", kit::Value("Mozilla/5.0 Browser_Type/Android_APP")));
    // Just the marker is gone: the text before it stays, trailing space included. The stored
    // default is put back as well as this content's own agent, since it would outlast the page.
    EXPECT_EQ(content->customUserAgent(), "Mozilla/5.0 ");
    EXPECT_EQ(kit::UserDefaults::standard()->objectForKey("UserAgent"), kit::Value("Mozilla/5.0 "));
}

TEST_F(ModernPageTest, ScriptMessageHandlersAreRegisteredOnlyWhileThePageIsOnScreen)
{
    auto page = open(model({{"gameUrl", "http://h.test/"}}));
    EXPECT_EQ(web().messageHandlerNames, (std::set<std::string>{"popToUp", "resetToLogin"}));
    // Covering the page is enough to unregister both names. Uncovering it must register them
    // again, or the page's scripts would find no handler after the member comes back.
    navigation->pushViewController(kit::ViewController::create(), false);
    EXPECT_TRUE(web().messageHandlerNames.empty());
    navigation->popViewController(false);
    EXPECT_EQ(web().messageHandlerNames, (std::set<std::string>{"popToUp", "resetToLogin"}));
}
