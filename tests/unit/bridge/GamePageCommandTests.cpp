#include <gtest/gtest.h>

#include "bridge/ReactNativeModule.h"
#include "pages/HDWebController.h"
#include "pages/WKWebViewController.h"
#include "tests/unit/support/GamePageFixture.h"

namespace {

class GamePageCommandTest : public GamePageFixture {
protected:

    // Runs the command as the script layer would and answers what it resolved with, if anything.
    std::shared_ptr<kit::ViewController> push(const kit::Value& parameters)
    {
        module->pushGameDetailPage(parameters, [this](kit::Value value) { resolved.push_back(std::move(value)); },
                                   [this](std::string, std::string) { ++rejections; });
        loop->runUntilIdle();
        return navigation->topViewController();
    }

    std::shared_ptr<ReactNativeModule> module = ReactNativeModule::create();
    std::vector<kit::Value> resolved;
    int rejections = 0;
};

}  // namespace

TEST_F(GamePageCommandTest, TheWebViewTypeChoosesTheContainer)
{
    struct Case {
        kit::Value parameters;
        bool modern;
        bool hasModel;
    };
    const Case cases[] = {
        {R"({"blockRotation":2,"gameUrl":"http://h.test/","webViewType":"WKWebView"})", true, true},
        {R"({"blockRotation":2,"gameUrl":"http://h.test/","webViewType":"wkwebview"})", false, true},
        {R"({"blockRotation":2,"gameUrl":"http://h.test/"})", false, true},
        {R"({"gameUrl":"http://h.test/","webViewType":"WKWebView"})", false, false},
        {R"([1,2])", false, false},
        {"not json", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters.dump());
        auto page = push(c.parameters);
        ASSERT_EQ(navigation->viewControllers().size(), 2u);
        EXPECT_EQ(page->modalPresentationStyle(), kit::UIModalPresentationFullScreen);
        if (c.modern) {
            auto modern = std::dynamic_pointer_cast<WKWebViewController>(page);
            ASSERT_TRUE(modern);
            EXPECT_EQ(bool(modern->gameModel()), c.hasModel);
        } else {
            auto legacy = std::dynamic_pointer_cast<HDWebController>(page);
            ASSERT_TRUE(legacy);
        }
        navigation->popViewController(false);
    }
}

TEST_F(GamePageCommandTest, ThePromiseResolvesWithAnEmptyArrayWhenThePageGoesAndIsNeverRejected)
{
    push(R"({"blockRotation":2,"gameUrl":"http://h.test/","webViewType":"WKWebView"})");
    EXPECT_TRUE(resolved.empty());
    navigation->popViewController(false);
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0], kit::Value::array());
    EXPECT_EQ(rejections, 0);
}
