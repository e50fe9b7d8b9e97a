/*
 * Checks the script objects that the web page controller publishes to its page, and how calls made
 * by the page come back. The fixture pushes one controller for each test. The tests read the
 * published objects from the web content or feed calls in through its client, then run the loop so
 * that the effects show.
 */
#include <gtest/gtest.h>

#include "pages/HDWebController.h"
#include "tests/unit/support/GamePageFixture.h"

namespace {

class LegacyPageObjectsTest : public GamePageFixture {
protected:
    void SetUp() override
    {
        GamePageFixture::SetUp();
        // The token set here decides both the answer and the masked log line expected below, so
        // change them together.
        page = HDWebController::initWithGameModel(GameModel::modelWithDictionary(
            {{"blockRotation", 2}, {"gameUrl", "http://h.test/"}, {"memberToken", "tk-8f2a91c3"}}));
        navigation->pushViewController(page, false);
        loop->runUntilIdle();
    }

    std::shared_ptr<HDWebController> page;
};

}  // namespace

TEST_F(LegacyPageObjectsTest, TheTwoObjectsOfferTheirMethodsInOrderWithAnswersGivenInThePage)
{
    ASSERT_TRUE(web().pageObjects);
    const auto& objects = web().pageObjects->objects;
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].globalName, "AppInvokeModel");
    std::vector<std::string> names;
    for (const auto& method : objects[0].methods)
        names.push_back(method.name);
    EXPECT_EQ(names, (std::vector<std::string>{"getDeviceType", "getMemberToken", "popToUp", "resetToLogin",
                                               "resetToAccount", "popToHome", "pushToService", "weakUpThirdApp"}));
    EXPECT_EQ(objects[0].methods[0].answer, kit::Value("ios"));
    EXPECT_EQ(objects[0].methods[1].answer, kit::Value("tk-8f2a91c3"));
    // The first two and last two of the token's eleven characters show, and seven stars take the
    // place of the rest.
    EXPECT_EQ(objects[0].methods[1].logLine, "memberToken--tk*******c3");
    EXPECT_FALSE(objects[0].methods[2].answer);
    EXPECT_EQ(objects[1].globalName, "CallNative");
    EXPECT_EQ(objects[1].methods[0].answer, kit::Value(true));
    EXPECT_EQ(objects[1].methods[1].name, "closeGame");
    EXPECT_TRUE(web().pageObjects->logExceptions);
    EXPECT_TRUE(web().pageObjects->consoleLogProperty);
}

TEST_F(LegacyPageObjectsTest, CallsFromTheCurrentDocumentRunAndThoseOfAGoneOneAreDropped)
{
    auto client = web().client();
    // The later context, serial 7, becomes the current one. A call carries the serial of the
    // context it was made in.
    client->scriptContextCreated(std::make_shared<kit::ScriptContext>(6, "http://h.test/"));
    client->scriptContextCreated(std::make_shared<kit::ScriptContext>(7, "http://h.test/next"));
    ASSERT_TRUE(page->jsContext());
    EXPECT_EQ(page->jsContext()->serial(), 7u);

    client->pageObjectCalled(6, "CallNative", "closeGame", kit::Value::array());
    client->pageObjectCalled(7, "CallNative", "noSuchMethod", kit::Value::array());
    // The loop has to run before the check, or a stale close that was still queued would go
    // unnoticed.
    loop->runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), page);

    client->pageObjectCalled(7, "CallNative", "closeGame", kit::Value::array());
    loop->runUntilIdle();
    EXPECT_NE(navigation->topViewController(), page);
}
