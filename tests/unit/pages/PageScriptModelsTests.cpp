/*
 * Calls the two objects that answer a page's scripts and checks what they return, log and do to
 * the page they are attached to. SetUp opens a game page and attaches both with setController(),
 * and from then on their answers depend on that page being alive. Popping the page and showing the
 * toast wait for the main loop, so a test makes its call, runs the loop and then looks at the
 * navigation stack, the opener or the toast.
 */
#include <gtest/gtest.h>

#include <set>

#include "pages/BGScriptModel.h"
#include "pages/HDWebController.h"
#include "pages/JavaScriptModel.h"
#include "platform/ui/Hud.h"
#include "platform/web/UserGesture.h"
#include "tests/unit/support/GamePageFixture.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/RecordingOpener.h"

namespace {

class PageScriptModelsTest : public GamePageFixture {
protected:
    void SetUp() override
    {
        GamePageFixture::SetUp();
        kit::Application::shared().setURLOpener(opener);
        page = HDWebController::initWithGameModel(GameModel::modelWithDictionary(
            {{"blockRotation", 2}, {"gameUrl", "http://h.test/"}, {"memberToken", "tk-8f2a91c3"}}));
        navigation->pushViewController(page, false);
        loop->runUntilIdle();
        model->setController(page);
        callNative->setController(page);
    }
    void TearDown() override
    {
        kit::Application::shared().setURLOpener(nullptr);
        GamePageFixture::TearDown();
    }

    // Finds a Hud among the direct subviews of the page's content, or gives null. It dereferences
    // page, so it can't be called once a test has reset that.
    std::shared_ptr<kit::Hud> toast()
    {
        for (const auto& view : page->hdContentView()->subviews())
            if (auto hud = std::dynamic_pointer_cast<kit::Hud>(view))
                return hud;
        return nullptr;
    }

    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>(std::set<std::string>{"itms-apps"});
    std::shared_ptr<HDWebController> page;
    std::shared_ptr<JavaScriptModel> model = JavaScriptModel::create();
    std::shared_ptr<BGScriptModel> callNative = BGScriptModel::create();
};

}  // namespace

TEST_F(PageScriptModelsTest, AnswersComeFromThePageAndTheTokenIsLoggedMasked)
{
    kit::testing::LogLines log;
    EXPECT_EQ(model->getDeviceType(), "ios");
    EXPECT_EQ(model->getMemberToken(), "tk-8f2a91c3");
    EXPECT_TRUE(callNative->isWebView());
    // Copied before the comparisons below, whose calls to the same getters happen while the log is
    // still being kept.
    const auto lines = log.lines();
    // The getter returns the token whole, but the log gets its first two characters, seven
    // asterisks and its last two, in place of all 11.
    EXPECT_EQ(lines, (std::vector<std::string>{"_______________ios", "memberToken--tk*******c3"}));

    // The page's own objects answer as these do, and log the same lines.
    const auto& bound = engine->contents.back()->pageObjects;
    ASSERT_TRUE(bound);
    const auto& appInvoke = bound->objects.at(0).methods;
    EXPECT_EQ(appInvoke.at(0).answer, kit::Value(model->getDeviceType()));
    EXPECT_EQ(appInvoke.at(0).logLine, lines.at(0));
    EXPECT_EQ(appInvoke.at(1).answer, kit::Value(model->getMemberToken()));
    EXPECT_EQ(appInvoke.at(1).logLine, lines.at(1));
    EXPECT_EQ(bound->objects.at(1).methods.at(0).answer, kit::Value(callNative->isWebView()));

    // Popping ends the navigation stack's hold on the page and reset() ends the test's. The model
    // doesn't keep the page alive, and its token is empty afterwards.
    navigation->popViewController(false);
    page.reset();
    loop->runUntilIdle();
    EXPECT_EQ(model->getMemberToken(), "");
}

TEST_F(PageScriptModelsTest, BackingOutPopsThePageOnTheMainQueueOnlyWhenItIsOnTop)
{
    model->popToUp();
    EXPECT_EQ(navigation->topViewController(), page) << "not before the main queue runs";
    loop->runUntilIdle();
    EXPECT_NE(navigation->topViewController(), page);
    loop->advance(1);

    navigation->pushViewController(page, false);
    navigation->pushViewController(kit::ViewController::create(), false);
    ASSERT_EQ(navigation->viewControllers().size(), 3u);
    model->popToHome();
    loop->runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), 3u) << "a page under another is only dismissed";
}

TEST_F(PageScriptModelsTest, CloseGamePopsThePageAndDoesNothingOnceItHasGone)
{
    callNative->closeGame();
    loop->runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // Until here the test's own reference kept the popped page alive. The three calls that follow
    // must cope with having no page and leave the root on the stack.
    page.reset();
    loop->runUntilIdle();
    callNative->closeGame();
    model->popToUp();
    model->weakUpThirdApp("itmss://x");
    loop->runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(PageScriptModelsTest, WeakUpThirdAppOpensTheRewrittenAddressOrShowsTheToast)
{
    struct Case {
        kit::Value argument;
        std::optional<std::string> opened;
    };
    // itmss is rewritten to itms-apps, the one scheme the opener takes. The rest fail in different
    // ways: a scheme it lacks, a number instead of text, and text that is no address.
    const Case cases[] = {
        {"itmss://itunes.apple.com/app/id1", "itms-apps://itunes.apple.com/app/id1"},
        {"weixin://pay", std::nullopt},
        {42, std::nullopt},
        {"not an address", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.dump());
        opener->opened.clear();
        kit::Hud::hideHUDForView(page->hdContentView(), false);
        {
            // The member's own tap: nothing is asked first.
            const kit::UserGestureScope tap(true);
            model->weakUpThirdApp(c.argument);
        }
        // The toast can't show before the loop runs. The gesture scope has already ended by then,
        // so the tap has to be noticed during the call itself.
        EXPECT_FALSE(toast());
        loop->runUntilIdle();
        EXPECT_EQ(opener->opened, c.opened ? std::vector<std::string>{*c.opened} : std::vector<std::string>{});
        auto shown = toast();
        ASSERT_EQ(bool(shown), !c.opened);
        if (shown) {
            EXPECT_EQ(shown->labelText(), "无法启动APP");
        }
    }
}
