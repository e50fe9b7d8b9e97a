/*
 * Drives the legacy web page controller with a recording web engine, a manually advanced loop and
 * a window on the notched phone profile. The fixture opens a page from a model. The tests then
 * play the engine's part by telling the page's client that a load started, finished or failed, or
 * they turn the device and touch the window. Work posted to the loop takes effect when a test runs
 * or advances it. Pictures are read and saved on other threads, so those tests wait with a bound.
 * Rows of a table share one fixture, so each row pops its page before the next.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/Colors.h"
#include "pages/EmptyVIew.h"
#include "pages/HDWebController.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/testing/RecordingWebEngine.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Hud.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/URLOpener.h"
#include "platform/web/UserGesture.h"
#include "tests/unit/support/GamePageFixture.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/RecordingOpener.h"
#include "tests/unit/support/TemporaryDirectory.h"
#include "tests/unit/support/TestApp.h"
#include "tests/unit/support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using kit::testing::RecordingWebContent;

// A 2 × 2 orange PNG.
const std::string png(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00"
    "\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\x3f\xdb\x12\x88\x18\x20\x14\x00\x36\x3a\x07"
    "\x4d\xae\x54\xea\x7e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    73);

// The parameters the tests vary; the rest stays empty.
GameModel gameModel(std::int64_t blockRotation, std::optional<std::string> gameUrl = std::nullopt,
                    std::optional<std::string> gameName = std::nullopt, std::optional<std::string> key = std::nullopt)
{
    // An argument left out reaches the model as an absent value, not as an empty string. The
    // lottery test relies on this for its page without a key.
    GameModel model;
    model.blockRotation = blockRotation;
    model.gameUrl = std::move(gameUrl);
    model.gameName = std::move(gameName);
    model.key = std::move(key);
    return model;
}

// The legacy container on the game-page fixture, on the notched phone, with an opener that answers on
// the main queue and the toasts recorded.
class HDWebControllerTest : public GamePageFixture {
protected:
    void SetUp() override
    {
        // The profile is chosen before the base fixture sets up, so that whatever it builds
        // already sees the notched phone. The frames expected below are written for its 375 × 812
        // window.
        kit::Device::useProfile("notched");
        GamePageFixture::SetUp();
        window->layoutIfNeeded();
        kit::Application::shared().setURLOpener(opener);
        kit::Hud::toasts().set([this](const std::string& text) { toasts.push_back(text); });
    }
    void TearDown() override
    {
        // These hooks are shared by the whole process and would stay for the next test. The toast
        // handler also holds a pointer to this fixture, so it has to go before the fixture does.
        log.reset();
        kit::Hud::toasts().set({});
        kit::PhotoLibrary::install(nullptr);
        kit::Application::shared().setURLOpener(nullptr);
        kit::Device::useProfile("notched");
        GamePageFixture::TearDown();
    }

    // Returns with the page on top, laid out and its queued work done. The content has been handed
    // to the engine by then, but no load has started, because the recording engine leaves that
    // report to the test.
    std::shared_ptr<HDWebController> open(GameModel fields)
    {
        auto page = HDWebController::initWithGameModel(std::make_shared<GameModel>(std::move(fields)));
        navigation->pushViewController(page, false);
        window->layoutIfNeeded();
        loop->runUntilIdle();
        return page;
    }
    // What the top page presents, else what the navigation stack presents.
    std::shared_ptr<kit::ViewController> presented() const
    {
        auto top = navigation->topViewController();
        // The stack may be empty, so the top page is tested before it is asked. What the page
        // presents wins over what the stack presents.
        if (auto shown = top ? top->presentedViewController() : nullptr)
            return shown;
        return navigation->presentedViewController();
    }
    std::optional<kit::WKNavigationActionPolicy> decide(const std::string& address)
    {
        // Asks the question the engine asks before a navigation, and loads nothing itself. The
        // parsed address is dereferenced without a test, so pass one that parses.
        return web().decide(kit::WebNavigationAction(kit::URLRequest(*kit::URL::parse(address))));
    }
    // The null target stands for the window, which makes frames from different levels of the view
    // tree comparable.
    kit::Rect inWindow(const kit::View& view) const { return view.convertRectTo(view.bounds(), nullptr); }
    size_t gameButtonsInWindow() const
    {
        // Looks at the window's direct subviews, since that is where floating buttons are placed.
        // One nested deeper would not be counted.
        size_t count = 0;
        for (const auto& subview : window->subviews())
            count += std::dynamic_pointer_cast<LKGameGlobalButton>(subview) != nullptr;
        return count;
    }
    std::shared_ptr<kit::Button> button(const std::string& title) const
    {
        // A std::function, because the lambda has to call itself by name. The search goes depth
        // first through the whole window and stops at the first match, so of two buttons with the
        // same title the earlier one is returned.
        std::function<std::shared_ptr<kit::Button>(const std::shared_ptr<kit::View>&)> find =
            [&](const std::shared_ptr<kit::View>& view) {
                if (auto found = std::dynamic_pointer_cast<kit::Button>(view); found && found->currentTitle() == title)
                    return found;
                for (const auto& subview : view->subviews()) {
                    if (auto found = find(subview))
                        return found;
                }
                // The typed empty pointer matches the other return statements. A plain nullptr
                // would break the deduction of the lambda's return type.
                return std::shared_ptr<kit::Button>();
            };
        return find(window);
    }
    void tap(const std::string& title)
    {
        auto target = button(title);
        // A failed assertion in a helper ends the helper and not the test that called it. It keeps
        // the next line from dereferencing a missing button.
        ASSERT_TRUE(target) << title;
        const kit::Point middle = inWindow(*target).center();
        // The touch goes to the window at the button's middle instead of to the button itself, so
        // it takes the path of a real finger.
        window->sendTouch(kit::TouchPhase::began, middle);
        window->sendTouch(kit::TouchPhase::ended, middle);
    }
    // A finger resting on the page until the long press begins; the page's script answers `source`.
    void longPress(const kit::Point& point, const std::string& source)
    {
        auto content = engine->contents.back();
        // The finger goes down before the answer is scheduled. Both fall due after 0.3 s, and the
        // press has to run first so that there is an evaluation to answer.
        window->sendTouch(kit::TouchPhase::began, point);
        // Due with the press, after it: answers the evaluation the press starts.
        kit::MainQueue::after(0.3, [this, content, source] {
            ASSERT_FALSE(content->evaluations.empty());
            // Kept so that a test can check which point of the page the script asked about.
            scripts.push_back(content->evaluations.front().script);
            content->answerEvaluation("", kit::Value(source));
        });
        // Exactly the press's minimum duration: the recognizer fires and the answer follows within
        // this one step, while the finger is still down.
        loop->advance(0.3);
        window->sendTouch(kit::TouchPhase::ended, point);
    }

    // Log lines come from other threads too; each wakes the main loop, so a wait for one ends at once.
    void recordLog() { log.emplace(kit::testing::LogLines::WakingTheMainQueue{}); }
    // Without a call to recordLog this is false. A wait for a line then runs to its bound, and a
    // check that something was not logged proves nothing, so start recording first.
    bool logged(std::string_view part) const { return log && log->any(part); }
    // Pictures are read and saved on other threads. The manual loop (not the real main queue that
    // waitUntil runs) waits for their answers, as long as the tests wait for anything.
    bool loopUntil(const std::function<bool()>& done) { return loop->runUntil(done, kit::testing::waitBound); }

    // The set holds the schemes the opener accepts. The alipays scheme is left out so that handing
    // it over fails. The file and about schemes are in it, so when such an address is not opened,
    // it is the page that held it back.
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>(
        std::set<std::string>{"http", "weixin", "itms-apps", "file", "about"}, RecordingOpener::Answer::onMainQueue);
    std::vector<std::string> toasts;
    std::vector<std::string> scripts;
    // Empty until a test asks for recording, so the tests that do not look at the log run without
    // a recorder.
    std::optional<kit::testing::LogLines> log;
};

}  // namespace

TEST_F(HDWebControllerTest, NavigationsLoadWebAddressesInPlaceAndHandTheRestToTheSystem)
{
    // Each row pairs an address and a page title with what should follow: a load in the web view,
    // an address passed to the opener, or a toast. The title matters when the opener refuses. The
    // same alipays address fails silently on an untitled page and shows a toast on the recharge
    // page. An itmss address reaches the opener with its scheme changed to itms-apps.
    static const struct {
        const char* address;
        const char* title;
        bool loads;
        std::vector<std::string> opened;
        bool toast;
    } cases[] = {
        {"http://127.0.0.1/lobby", "", true, {}, false},
        {"https://127.0.0.1/lobby", "快速充值", true, {}, false},
        // The prefix test is case-sensitive, so this one goes to the system.
        {"HTTP://127.0.0.1/lobby", "", false, {"HTTP://127.0.0.1/lobby"}, false},
        {"itmss://itunes.apple.com/app/id1", "", false, {"itms-apps://itunes.apple.com/app/id1"}, false},
        {"weixin://dl/business", "快速充值", false, {"weixin://dl/business"}, false},
        {"alipays://platformapi/startapp", "", false, {}, false},
        {"alipays://platformapi/startapp", "快速充值", false, {}, true},
        {"about:blank", "快速充值", false, {}, false},
        // Local addresses are never handed over, whatever the system says it opens.
        {"file:///etc/passwd", "", false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The opener and the toast list belong to the fixture and would otherwise carry entries
        // over from the row before.
        opener->opened.clear();
        toasts.clear();
        auto page = open(gameModel(2, std::nullopt, c.title));
        {
            // The member's own tap: nothing is asked first.
            const kit::UserGestureScope tap(true);
            EXPECT_EQ(decide(c.address), c.loads ? kit::WKNavigationActionPolicyAllow : kit::WKNavigationActionPolicyCancel);
        }
        // The opener answers on the main queue, so a toast that depends on its answer is there
        // only after the loop has run.
        loop->runUntilIdle();
        EXPECT_EQ(opener->opened, c.opened);
        EXPECT_EQ(toasts, c.toast ? std::vector<std::string>{"无法启动APP"} : std::vector<std::string>{});
        navigation->popViewController(false);
        loop->runUntilIdle();
    }
}

TEST_F(HDWebControllerTest, TheContentLoadsAsHTMLOrAsAnEncodedAddressWithAFreshLongPressEachTime)
{
    // A row sets html or address, or neither when nothing should load. The address column shows
    // that percent signs and the hash are encoded as well: %E4 becomes %25E4, and #top becomes
    // %23top. Text that is already encoded is therefore encoded once more.
    static const struct {
        const char* content;
        const char* html;
        const char* address;
    } cases[] = {
        {"<html><body>捕鱼</body></html>", "<html><body>捕鱼</body></html>", nullptr},
        {"", nullptr, nullptr},
        {"https://127.0.0.1/game?name=a b", nullptr, "https://127.0.0.1/game?name=a%20b"},
        {"https://127.0.0.1/game?sign=%E4%B8%AD", nullptr, "https://127.0.0.1/game?sign=%25E4%25B8%25AD"},
        {"https://127.0.0.1/game#top", nullptr, "https://127.0.0.1/game%23top"},
        {"no address here", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        auto page = open(gameModel(2, c.content));
        const auto content = engine->contents.back();
        // The counts are asserted and not merely expected, because the elements are read by index
        // right after.
        ASSERT_EQ(content->htmlLoads.size(), c.html ? 1u : 0u);
        if (c.html) {
            EXPECT_EQ(content->htmlLoads[0].html, c.html);
            EXPECT_EQ(content->htmlLoads[0].baseURL.absoluteString(), "https://talvenor.invalid/");
        }
        ASSERT_EQ(content->requests.size(), c.address ? 1u : 0u);
        if (c.address) {
            const auto& request = content->requests[0];
            EXPECT_EQ(request.url.absoluteString(), c.address);
            EXPECT_EQ(request.method, "GET");
            EXPECT_TRUE(request.headers.empty());
            EXPECT_EQ(request.cachePolicy, kit::NSURLRequestUseProtocolCachePolicy);
            EXPECT_EQ(request.timeoutInterval, 60);
        }

        page->reload();
        // A load adds a recognizer and leaves the earlier one in place. This holds for rows
        // without loadable content too: opening and one reload give two recognizers even when
        // nothing was requested.
        const auto& recognizers = page->webView()->gestureRecognizers();
        ASSERT_EQ(recognizers.size(), 2u) << "one per load";
        EXPECT_NE(recognizers[0], recognizers[1]);
        for (const auto& recognizer : recognizers) {
            auto press = std::dynamic_pointer_cast<kit::LongPressGestureRecognizer>(recognizer);
            ASSERT_TRUE(press);
            EXPECT_EQ(press->minimumPressDuration(), 0.3);
            EXPECT_EQ(press->delegate(), page);
        }
        // The reload is recorded by the same content object, so two stands for the opening load
        // plus this one. Content that is neither markup nor an address stays at zero after both
        // attempts.
        EXPECT_EQ(content->requests.size() + content->htmlLoads.size(), c.address || c.html ? 2u : 0u);
        navigation->popViewController(false);
        loop->runUntilIdle();
    }
}

TEST_F(HDWebControllerTest, FailuresOtherThanCancellingPutUpThePlaceholderWhoseRetryLoadsAgain)
{
    using Trigger = std::function<void(RecordingWebContent&)>;
    // These two build triggers that run later, when the page is open. The code and the reason are
    // captured by value because the building call has returned by then.
    const auto failure = [](long code) {
        return [code](RecordingWebContent& web) { web.client()->loadFailed(kit::URLError::withCode(code), true); };
    };
    const auto death = [](kit::WebProcessTermination reason) {
        return [reason](RecordingWebContent& web) { web.client()->webProcessTerminated(reason); };
    };
    // The first two rows are no real failures. A refused navigation is what WebKit reports after a
    // policy decision cancels a load, for instance when an address goes to the system instead, and
    // a placeholder would then cover a page that still works.
    const struct {
        const char* name;
        Trigger trigger;
        bool placeholder;
    } cases[] = {
        {"cancelled", failure(kit::NSURLErrorCancelled), false},
        {"refused navigation", failure(kit::WebKitErrorFrameLoadInterruptedByPolicyChange), false},
        {"timed out", failure(kit::NSURLErrorTimedOut), true},
        {"not connected", failure(kit::NSURLErrorNotConnectedToInternet), true},
        {"web process crashed", death(kit::WebProcessTermination::crashed), true},
        {"web process over its memory", death(kit::WebProcessTermination::exceededMemoryLimit), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = open(gameModel(2, "https://127.0.0.1/game"));
        const auto content = engine->contents.back();
        // The start of the load creates the progress timer, which is checked after the failure.
        content->client()->loadStarted();
        c.trigger(*content);
        window->layoutIfNeeded();
        ASSERT_EQ(page->emptyView() != nullptr, c.placeholder);
        EXPECT_TRUE(page->timer() && page->timer()->isValid()) << "the progress animation is left as it is";
        if (c.placeholder) {
            // Held locally, because the retry makes the page let go of its placeholder while the
            // test is still using it.
            auto placeholder = page->emptyView();
            EXPECT_EQ(placeholder->superview(), page->hdContentView());
            EXPECT_EQ(inWindow(*placeholder), inWindow(*page->hdContentView()));
            EXPECT_EQ(placeholder->tipStringLabel()->text(), "网络异常");
            placeholder->tipButtonClickWithSender(placeholder->tipButton());
            EXPECT_EQ(page->emptyView(), nullptr);
            // The retry goes through the same web view, so it shows up as a second request beside
            // the first, with the address from the model.
            ASSERT_EQ(content->requests.size(), 2u);
            EXPECT_EQ(content->requests[1].url.absoluteString(), "https://127.0.0.1/game");
        }
        navigation->popViewController(false);
        loop->runUntilIdle();
    }
}

TEST_F(HDWebControllerTest, TheProgressCreepsToNinetyFivePercentThenRunsOutAndTheBarFolds)
{
    auto page = open(gameModel(2, "https://127.0.0.1/game"));
    const auto content = engine->contents.back();
    auto bar = page->progressView();
    auto view = page->webView();
    EXPECT_EQ(bar->progressTintColor(), colorFromHex("#FF9B39", 1.0));
    EXPECT_EQ(bar->trackTintColor(), kit::Color::white());
    EXPECT_EQ(view->dataDetectorTypes(), 126u);
    EXPECT_TRUE(view->scalesPageToFit());
    EXPECT_TRUE(view->allowsInlineMediaPlayback());
    EXPECT_FALSE(view->scrollView().bounces);

    content->client()->loadStarted();
    window->layoutIfNeeded();
    EXPECT_EQ(bar->progress(), 0);
    // The bars at the top take 88 points and the progress bar the next 2, so the web view starts
    // at 90 and has 812 − 90 = 722 points left.
    EXPECT_EQ(inWindow(*bar), kit::Rect(0, 88, 375, 2));
    EXPECT_EQ(inWindow(*view), kit::Rect(0, 90, 375, 722));
    EXPECT_FALSE(page->hasLoadFinish());

    loop->advance(0.1);
    // Bounds instead of an exact value, so the test does not fix the size of the animation's
    // steps. It does show that the bar moves without any progress report from the engine.
    EXPECT_GT(bar->progress(), 0.2);
    EXPECT_LT(bar->progress(), 0.95);
    // Far more time than the bar needs to reach its limit, so a stop at 0.95 is a cap and not a
    // lack of time. The timer has to stay alive, since it still has to carry the bar to the end
    // once the load finishes.
    loop->advance(1);
    EXPECT_FLOAT_EQ(static_cast<float>(bar->progress()), 0.95f) << "it waits for the load";
    ASSERT_TRUE(page->timer());
    EXPECT_TRUE(page->timer()->isValid());

    content->client()->loadFinished();
    EXPECT_TRUE(page->hasLoadFinish());
    // Finishing a load also clears the engine's cache and writes the cache settings into the
    // shared user defaults.
    EXPECT_EQ(engine->cacheClears, 1);
    auto defaults = kit::UserDefaults::standard();
    EXPECT_EQ(defaults->objectForKey("WebKitCacheModelPreferenceKey"), kit::Value(0));
    EXPECT_EQ(defaults->objectForKey("WebKitDiskImageCacheEnabled"), kit::Value(false));
    EXPECT_EQ(defaults->objectForKey("WebKitOfflineWebApplicationCacheEnabled"), kit::Value(false));

    // The last stretch from 0.95 to 1 takes timer ticks after the finish was reported, hence the
    // advance. The bar's new height then needs a layout pass before the frames change.
    loop->advance(0.2);
    EXPECT_EQ(bar->progress(), 1);
    EXPECT_FALSE(page->timer()) << "the animation has ended";
    window->layoutIfNeeded();
    EXPECT_EQ(inWindow(*bar).height(), 0);
    // The folded bar gives its 2 points back: the web view moves up to 88 and grows to 812 − 88 =
    // 724.
    EXPECT_EQ(inWindow(*view), kit::Rect(0, 88, 375, 724));

    // The earlier timer is gone, so this start has to create a new one as well as unfold the bar.
    content->client()->loadStarted();
    window->layoutIfNeeded();
    EXPECT_EQ(inWindow(*bar).height(), 2) << "the next load shows the bar again";
    EXPECT_TRUE(page->timer()->isValid());
}

TEST_F(HDWebControllerTest, LotteryAndSportsPagesGetTheLotteryButtonOthersTheGameButton)
{
    // The key is compared exactly. Capital CP gets the game button, just like an unrelated key or
    // none at all.
    static const struct {
        std::optional<std::string> key;
        bool lottery;
    } cases[] = {{"cp", true}, {"ty", true}, {"CP", false}, {"dz", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.value_or("(none)"));
        auto page = open(gameModel(2, "https://127.0.0.1/game", std::nullopt, c.key));
        EXPECT_FALSE(page->lotteryButton() || page->gameButton()) << "made when a load starts";
        web().client()->loadStarted();
        // The two buttons have different types, so whichever was made is held through their common
        // base for the checks that apply to both.
        std::shared_ptr<GlobalButton> made = page->lotteryButton();
        if (!made)
            made = page->gameButton();
        ASSERT_TRUE(made);
        EXPECT_EQ(page->lotteryButton() != nullptr, c.lottery);
        EXPECT_EQ(page->gameButton() != nullptr, !c.lottery);
        EXPECT_EQ(made->superview(), window);
        EXPECT_EQ(made->delegate(), page);
        EXPECT_EQ(page->GlobalWidth(), 375.0f);
        web().client()->loadStarted();
        // The explicit conversion gives both branches of the conditional one type. The second
        // start must find the existing button and keep it.
        EXPECT_EQ(page->lotteryButton() ? std::shared_ptr<GlobalButton>(page->lotteryButton()) : page->gameButton(), made)
            << "one button per page";
        navigation->popViewController(false);
        loop->runUntilIdle();
        // The button sits in the window and not in the page's own view, so popping the page would
        // not take it along. The page has to remove it and drop its reference.
        EXPECT_EQ(made->superview(), nullptr);
        EXPECT_FALSE(page->lotteryButton() || page->gameButton());
    }
}

TEST_F(HDWebControllerTest, TurningTheDeviceHidesOrShowsTheBarsUnlessThePageIsLockedToLandscape)
{
    // Rows with blockRotation 1 keep the 812 × 375 layout and hidden bars whichever way the device
    // turns. Rows with 2 stay 375 wide, and a turn to either landscape side hides the status bar
    // and gives the content the full 812 points. Of those two turns, the one to the right sets
    // webHiddenNavBar and the one to the left does not.
    static const struct {
        std::int64_t blockRotation;
        std::vector<kit::UIDeviceOrientation> turns;
        bool statusBarHidden;
        bool webHiddenNavBar;
        kit::Rect content;
    } cases[] = {
        {2, {kit::UIDeviceOrientationLandscapeRight}, true, true, {0, 0, 375, 812}},
        {2, {kit::UIDeviceOrientationLandscapeLeft}, true, false, {0, 0, 375, 812}},
        {2, {kit::UIDeviceOrientationLandscapeRight, kit::UIDeviceOrientationPortrait}, false, false, {0, 88, 375, 724}},
        {2, {kit::UIDeviceOrientationPortraitUpsideDown}, false, false, {0, 88, 375, 724}},
        {1, {kit::UIDeviceOrientationPortrait}, true, true, {0, 0, 812, 375}},
        {1, {kit::UIDeviceOrientationLandscapeRight}, true, true, {0, 0, 812, 375}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lock " << c.blockRotation << ", last turn " << c.turns.back());
        auto page = open(gameModel(c.blockRotation));
        // The turns run one after another and the state is checked after the last. The third row
        // uses this to show that the bars come back after landscape.
        for (auto turn : c.turns)
            kit::Device::currentDevice().setValueForKey("orientation", turn);
        window->layoutIfNeeded();
        EXPECT_EQ(page->isStatusBarHidden(), c.statusBarHidden);
        EXPECT_EQ(kit::Application::shared().isStatusBarHidden(), c.statusBarHidden);
        EXPECT_EQ(page->webHiddenNavBar(), c.webHiddenNavBar);
        EXPECT_EQ(inWindow(*page->hdContentView()), c.content);
        EXPECT_FALSE(navigation->interactivePopGestureRecognizer()->isEnabled());
        navigation->popViewController(false);
        loop->runUntilIdle();
        // The orientation belongs to the shared device, so the profile is chosen again to give the
        // next row a fresh start.
        kit::Device::useProfile("notched");
    }
}

TEST_F(HDWebControllerTest, LandscapeRightHidesTheBackButtonAndLeavesTheSwipeBackAndAPageWithoutModelTurnsToPortrait)
{
    auto page = open(gameModel(2, "https://127.0.0.1/game"));
    auto swipeBack = navigation->interactivePopGestureRecognizer();
    // Opening the page has switched the gesture off. It is switched on here so that a turn that
    // disabled it again would be noticed.
    swipeBack->setEnabled(true);
    auto& device = kit::Device::currentDevice();
    device.setValueForKey("orientation", kit::UIDeviceOrientationLandscapeRight);
    EXPECT_TRUE(page->isStatusBarHidden());
    EXPECT_TRUE(page->leftView()->isHidden());
    EXPECT_TRUE(swipeBack->isEnabled());
    navigation->popViewController(false);
    loop->runUntilIdle();

    // This page has no model, hence no blockRotation to consult when the device turns. It goes to
    // landscape first, because the return to portrait shows something only if the bars were hidden
    // before.
    auto bare = HDWebController::create();
    navigation->pushViewController(bare, false);
    window->layoutIfNeeded();
    loop->runUntilIdle();
    device.setValueForKey("orientation", kit::UIDeviceOrientationLandscapeLeft);
    ASSERT_TRUE(bare->isStatusBarHidden());
    device.setValueForKey("orientation", kit::UIDeviceOrientationPortrait);
    window->layoutIfNeeded();
    EXPECT_FALSE(bare->isStatusBarHidden());
    EXPECT_EQ(bare->webHiddenNavBar(), false);
    EXPECT_EQ(inWindow(*bare->hdContentView()), kit::Rect(0, 88, 375, 724));
}

TEST_F(HDWebControllerTest, AWiderPageRebuildsTheFloatingButtonAndSweepsStrayOnesFromTheWindow)
{
    auto page = open(gameModel(2, "https://127.0.0.1/game"));
    web().client()->loadStarted();
    // Holding the first button also keeps its memory from being reused, so a different pointer
    // later really means a different object.
    auto first = page->gameButton();
    // Creating a button is enough to put it into the window, which is why two are counted without
    // adding this one by hand.
    auto stray = LKGameGlobalButton::create({0, 0, 100, 100}, {0, 0, 375, 812});
    ASSERT_EQ(gameButtonsInWindow(), 2u);

    // Let the interface turn, as a landscape page would.
    TestApp::delegate()->setBlockRotation(1);
    kit::Device::currentDevice().setValueForKey("orientation", kit::UIDeviceOrientationLandscapeLeft);
    // The left turn widens the view from 375 to 812 but leaves the button and GlobalWidth as they
    // were, so the two widths now disagree.
    ASSERT_EQ(page->view()->width(), 812);
    EXPECT_EQ(page->gameButton(), first) << "turning left is no rebuild";
    EXPECT_EQ(page->GlobalWidth(), 375.0f);

    // The view is 812 wide while GlobalWidth still says 375. This turn acts on that: it takes the
    // page's old button and the stray one out of the window, makes a single new button and records
    // the new width.
    kit::Device::currentDevice().setValueForKey("orientation", kit::UIDeviceOrientationLandscapeRight);
    ASSERT_TRUE(page->gameButton());
    EXPECT_NE(page->gameButton(), first);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(stray->superview(), nullptr);
    EXPECT_EQ(page->gameButton()->superview(), window);
    EXPECT_EQ(gameButtonsInWindow(), 1u);
    EXPECT_EQ(page->GlobalWidth(), 812.0f);

    TestApp::delegate()->setBlockRotation(2);
    auto second = page->gameButton();
    // The way back narrows the view from 812 to 375 and also replaces the button, so a rebuild
    // does not depend on the page growing.
    kit::Device::currentDevice().setValueForKey("orientation", kit::UIDeviceOrientationPortrait);
    ASSERT_EQ(page->view()->width(), 375);
    EXPECT_NE(page->gameButton(), second);
    EXPECT_EQ(gameButtonsInWindow(), 1u);
    EXPECT_EQ(page->GlobalWidth(), 375.0f);
}

TEST_F(HDWebControllerTest, ALandscapePageTurnsTheDeviceWhileOnScreenAndCallsBackAfterEachDisappearance)
{
    int callbacks = 0;
    // Built by hand instead of with open, so that the callback is in place before the page first
    // appears.
    auto page = HDWebController::initWithGameModel(std::make_shared<GameModel>(
        gameModel(1, "https://127.0.0.1/game", "捕鱼")));
    page->setBackReactCallback([&] { ++callbacks; });
    navigation->pushViewController(page, false);
    window->layoutIfNeeded();
    loop->runUntilIdle();

    auto& device = kit::Device::currentDevice();
    // Device and interface orientations are named from opposite sides: a device turned to
    // landscape left shows its interface in landscape right.
    EXPECT_EQ(device.orientation(), kit::UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(kit::Application::shared().statusBarOrientation(), kit::UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(page->preferredInterfaceOrientationForPresentation(), kit::UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(TestApp::delegate()->blockRotation(), 1);
    EXPECT_TRUE(kit::Application::shared().isStatusBarHidden());
    EXPECT_EQ(page->webHiddenNavBar(), true);
    // The model carries a game name, yet the title is empty while the page is locked to landscape.
    EXPECT_EQ(page->title(), "");
    EXPECT_TRUE(page->leftView()->isHidden());
    EXPECT_EQ(inWindow(*page->hdContentView()), kit::Rect(0, 0, 812, 375));
    EXPECT_EQ(page->webView()->superview(), page->hdContentView());

    // Covering the page counts as a disappearance even though it stays in the stack. The callback
    // runs, the device and the app delegate go back to portrait, and the web view is taken out.
    navigation->pushViewController(kit::ViewController::create(), false);
    loop->runUntilIdle();
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(device.orientation(), kit::UIDeviceOrientationPortrait);
    EXPECT_EQ(TestApp::delegate()->blockRotation(), 2);
    EXPECT_FALSE(kit::Application::shared().isStatusBarHidden());
    for (const auto& subview : page->hdContentView()->subviews())
        EXPECT_FALSE(std::dynamic_pointer_cast<kit::LegacyWebView>(subview)) << "the web view has gone";

    navigation->popViewController(false);
    loop->runUntilIdle();
    // Coming back is an appearance and adds no call. The count moves again with the pop further
    // down.
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(device.orientation(), kit::UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(TestApp::delegate()->blockRotation(), 1);
    // Back on top, it shows its content again: a new web view in its place, loading the same address.
    const auto& contentViews = page->hdContentView()->subviews();
    EXPECT_EQ(std::count_if(contentViews.begin(), contentViews.end(),
                            [](const auto& view) { return std::dynamic_pointer_cast<kit::LegacyWebView>(view) != nullptr; }),
              1);
    // The second content belongs to the new web view. Its single request is therefore the load
    // made on return and not the one from the first appearance.
    ASSERT_EQ(engine->contents.size(), 2u);
    ASSERT_EQ(web().requests.size(), 1u);
    EXPECT_EQ(web().requests[0].url.absoluteString(), "https://127.0.0.1/game");

    navigation->popViewController(false);
    loop->runUntilIdle();
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(device.orientation(), kit::UIDeviceOrientationPortrait);
    // The test still holds the page, so a page that went on listening would react to this turn and
    // hide its status bar.
    device.setValueForKey("orientation", kit::UIDeviceOrientationLandscapeRight);
    EXPECT_FALSE(page->isStatusBarHidden()) << "a page off screen no longer hears the device";
}

TEST_F(HDWebControllerTest, BackAndHomeLeaveThePageExceptBackOnTheRechargePage)
{
    auto recharge = open(gameModel(2, std::nullopt, "快速充值"));
    // The recharge title decides here: the click is ignored, and a second of loop time shows that
    // no delayed pop follows either.
    recharge->leftBtnClickWithButton(nullptr);
    loop->advance(1);
    EXPECT_EQ(navigation->topViewController(), recharge);

    auto game = open(gameModel(2, std::nullopt, "捕鱼"));
    game->leftBtnClickWithButton(nullptr);
    loop->advance(1);
    // The game page was pushed above the recharge page, so going back uncovers that page again.
    EXPECT_EQ(navigation->topViewController(), recharge);

    recharge->goBackHome();
    EXPECT_EQ(navigation->topViewController(), recharge) << "home goes through the main queue";
    loop->advance(1);
    // Home works on the recharge page although back did not, and the controller that was in the
    // stack before both pages is what remains.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // Presented instead of pushed, so home has to dismiss this page, as there is no stack entry to
    // pop. It also shows that a null model is accepted.
    auto shown = HDWebController::initWithGameModel(nullptr);
    navigation->presentViewController(shown, false);
    loop->runUntilIdle();
    EXPECT_EQ(shown->title(), std::nullopt) << "no model, no title";
    shown->goBackHome();
    loop->advance(1);
    EXPECT_EQ(presented(), nullptr);
}

TEST_F(HDWebControllerTest, ALongPressedPictureIsReadOffTheMainThreadAndOfferedForSaving)
{
    // Any path other than the picture's gets a valid reply whose body is no picture, so the
    // refusal comes from examining the data and not from a failed request.
    kit::testing::LoopbackHttpServer server([](const kit::testing::HttpRequest& request) {
        kit::testing::HttpReply reply;
        reply.body = request.path == "/logo.png" ? png : "<html>not a picture</html>";
        return reply;
    });
    recordLog();
    open(gameModel(2, "https://127.0.0.1/game"));
    const kit::Point finger{60, 300};

    longPress(finger, "");
    loop->runUntilIdle();
    // The finger is given in window coordinates and the script wants the page's own. The web view
    // starts 90 points down, so 300 becomes 210, while 60 stays because the left edges coincide.
    EXPECT_EQ(scripts, std::vector<std::string>{"document.elementFromPoint(60.000000, 210.000000).src"});
    EXPECT_EQ(presented(), nullptr);

    longPress(finger, server.url("/page.html"));
    // A refusal leaves no trace except in the log, so the test waits for that line. It then drains
    // the loop, so that a sheet still queued would be seen.
    ASSERT_TRUE(loopUntil([&] { return logged("are no picture"); }));
    loop->runUntilIdle();
    EXPECT_EQ(presented(), nullptr) << "no sheet for data that is no picture";

    longPress(finger, server.url("/logo.png"));
    ASSERT_TRUE(loopUntil([&] { return presented() != nullptr; }));
    auto sheet = std::dynamic_pointer_cast<kit::AlertController>(presented());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), kit::UIAlertControllerStyleActionSheet);
    EXPECT_EQ(sheet->title(), std::nullopt);
    EXPECT_EQ(sheet->message(), std::nullopt);
    std::vector<std::string> titles;
    for (const auto& action : sheet->actions()) {
        titles.push_back(action->title().value_or(""));
        // The entry that cancels has the default style as well, not the cancel style.
        EXPECT_EQ(action->style(), kit::UIAlertActionStyleDefault);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"保存图片到手机", "取消"}));
    // Three presses led to two requests: the empty source ended before anything was fetched.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(HDWebControllerTest, ADataPictureIsOfferedForSavingAndOtherSourcesAreRefusedWithALogLine)
{
    recordLog();
    // GLib allocates the encoded text and leaves it to the caller, so the holder releases it with
    // g_free.
    const kit::Unique<gchar, g_free> encoded(g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size()));
    // Four base64 characters carry three bytes, so the oversized row stands for 28 × 3 / 4 = 21
    // MiB, just over the limit of 20971520 bytes, which is 20 MiB. The last two rows are turned
    // down for the kind of address they have.
    const struct {
        const char* name;
        std::string source;
        const char* logLine;  // none: the sheet is offered
    } cases[] = {
        {"a canvas's PNG", "data:image/png;base64," + std::string(encoded.get()), nullptr},
        {"too large", "data:image/png;base64," + std::string(28 * 1024 * 1024, 'A'), "over the 20971520 allowed"},
        {"not base64", "data:image/png;base64,*", "not base64"},
        {"a file", "file:///etc/passwd", "expected an http or https address"},
        {"a blob", "blob:https://h.test/5e1c", "lives only inside the page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = open(gameModel(2, "https://127.0.0.1/game"));
        longPress({60, 300}, c.source);
        if (c.logLine) {
            ASSERT_TRUE(loopUntil([&] { return logged(c.logLine); }));
            loop->runUntilIdle();
            EXPECT_EQ(presented(), nullptr);
        } else {
            ASSERT_TRUE(loopUntil([&] { return presented() != nullptr; }));
            EXPECT_TRUE(button("保存图片到手机"));
            // Dismissed before the page is popped, so that the next row cannot mistake this sheet
            // for its own.
            presented()->dismissViewController(false);
        }
        navigation->popViewController(false);
        loop->runUntilIdle();
    }
    // The oversized row holds millions of these letters, so a run of 100 is enough to betray a
    // source logged in full. The recorder has been running since before the first row.
    EXPECT_FALSE(logged(std::string(100, 'A'))) << "a long address is not logged whole";
}

TEST_F(HDWebControllerTest, SavingFollowsThePhotoLibrarysAnswer)
{
    kit::testing::LoopbackHttpServer server([](const kit::testing::HttpRequest&) {
        kit::testing::HttpReply reply;
        reply.body = png;
        return reply;
    });
    // Here kept is the permission stored beforehand, answer is the button tapped when the user is
    // asked, or null if no question should appear, and saved is the number of files expected.
    static const struct {
        kit::PHAuthorizationStatus kept;
        const char* answer;
        size_t saved;
    } cases[] = {
        {kit::PHAuthorizationStatusAuthorized, nullptr, 1},
        {kit::PHAuthorizationStatusDenied, nullptr, 0},
        {kit::PHAuthorizationStatusRestricted, nullptr, 0},
        {kit::PHAuthorizationStatusNotDetermined, "允许", 1},
        {kit::PHAuthorizationStatusNotDetermined, "不允许", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kept " << c.kept << ", answer " << (c.answer ? c.answer : "none"));
        // A directory of its own gives each row separate preferences and pictures, so neither an
        // answer nor a file from an earlier row can affect it.
        kit::testing::TemporaryDirectory home;
        auto defaults = kit::UserDefaults::open(home / "preferences.plist");
        // An undetermined permission is expressed by leaving the key out, not by storing a value
        // for it.
        if (c.kept != kit::PHAuthorizationStatusNotDetermined)
            defaults->setInteger(kit::PhotoLibrary::authorizationStatusKey, c.kept);
        auto library = kit::PhotoLibrary::create(home / "Pictures", defaults);
        kit::PhotoLibrary::install(library);
        const auto savedFiles = [&] {
            // The directory may not exist while nothing has been saved. With an error code the
            // test for it returns false instead of throwing, and that counts as zero files.
            std::error_code error;
            return fs::is_directory(library->directory(), error)
                ? static_cast<size_t>(std::distance(fs::directory_iterator(library->directory()), fs::directory_iterator()))
                : 0u;
        };

        auto page = open(gameModel(2, "https://127.0.0.1/game"));
        longPress({60, 300}, server.url("/logo.png"));
        ASSERT_TRUE(loopUntil([&] { return presented() != nullptr; }));
        // The sheet gets some loop time before it is touched, and so does the question that may
        // follow it.
        loop->advance(0.3);
        tap("保存图片到手机");
        loop->advance(0.3);
        if (c.answer) {
            auto question = std::dynamic_pointer_cast<kit::AlertController>(presented());
            ASSERT_TRUE(question);
            EXPECT_EQ(question->title(), "允许 Talvenor 保存图片到相册？");
            tap(c.answer);
            loop->advance(0.3);
        }
        // Neither the sheet nor a question may be left. For the rows without an answer this also
        // shows that a stored decision is not asked about again.
        EXPECT_EQ(presented(), nullptr);
        // The file is written on another thread, so a row that saves has to wait for it. A refused
        // row has nothing to wait for, so it just drains the loop before the count is compared.
        if (c.saved) {
            ASSERT_TRUE(loopUntil([&] { return savedFiles() == c.saved; }));
        }
        loop->runUntilIdle();
        EXPECT_EQ(savedFiles(), c.saved);
        navigation->popViewController(false);
        loop->runUntilIdle();
    }
}
