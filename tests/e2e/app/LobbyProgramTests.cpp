#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "demo/DemoSite.h"
#include "platform/foundation/Value.h"
#include "tests/e2e/support/ReactNativeProgramTest.h"
#include "tests/e2e/support/X11Input.h"

// The shipped lobby against the demo site, in the real program: the site's games with their pictures,
// a member signing in through the form with the display server's keyboard (a wrong password first),
// and the session still there after a restart.
namespace {

class LobbyProgramTest : public kit::testing::ReactNativeProgramTest {
protected:
    static void SetUpTestSuite() { useBundle(std::string(TALVENOR_BUILD_DIR) + "/bundle/main.jsbundle"); }
    static void TearDownTestSuite() { forgetApp(); }

    void SetUp() override
    {
        ReactNativeProgramTest::SetUp();
        const auto started = site->start();
        ASSERT_TRUE(started) << started.error();
        domainOwn = started.value();
    }

    std::string textOf(const std::string& testID) const
    {
        const auto node = find(tree(), "testID", testID);
        if (!node)
            return "";
        // A pressable's text is its child's.
        for (const auto& child : node->value("subviews", kit::Value::array()))
            if (child.contains("text"))
                return child["text"];
        return node->value("text", "");
    }

    std::shared_ptr<DemoSite> site = DemoSite::create();
    std::unique_ptr<kit::testing::X11Input> user = kit::testing::X11Input::open();
};

}  // namespace

TEST_F(LobbyProgramTest, AMemberSignsInThroughTheFormWithTheKeyboardAndStaysSignedInAfterARestart)
{
    ASSERT_TRUE(user) << "no XTEST on the display";
    startApp();
    // The site's games, each with its picture come.
    std::optional<kit::Value> game;
    ASSERT_TRUE(eventually([&] {
        game = find(tree(), "testID", "game-fish");
        return game && find(*game, "viewName", "RCTImageView") && find(*game, "viewName", "RCTImageView")->contains("picture");
    })) << ctl("tree").output;
    EXPECT_TRUE(find(*game, "text", "捕鱼达人"));
    EXPECT_TRUE(find(tree(), "testID", "game-racing"));
    EXPECT_TRUE(find(tree(), "text", "未登录"));

    ASSERT_TRUE(eventually([&] { return user->windowOrigin("Talvenor").has_value(); }));
    const auto origin = user->windowOrigin("Talvenor");
    user->moveTo(origin->x + 5, origin->y + 5);
    ASSERT_EQ(tap(*find(tree(), "testID", "sign-in")).status, 0);
    // The account field takes the keyboard as the form opens.
    ASSERT_TRUE(eventually([&] {
        const auto account = find(tree(), "testID", "account");
        return account && account->value("focused", false);
    })) << ctl("tree").output;
    user->type("demo");
    ASSERT_EQ(tap(*find(tree(), "testID", "password")).status, 0);
    user->type("x");
    user->key("Return");
    ASSERT_TRUE(eventually([&] { return find(tree(), "text", "账号或密码错误").has_value(); })) << ctl("tree").output;

    // Submitting let go of the keyboard, as on phones: a tap takes it back.
    ASSERT_EQ(tap(*find(tree(), "testID", "password")).status, 0);
    user->key("BackSpace");
    user->type("talvenor888");
    user->key("Return");
    ASSERT_TRUE(eventually([&] { return find(tree(), "text", "demo 会员").has_value(); })) << ctl("tree").output;
    EXPECT_EQ(consoleLinesWith("signed in as demo 会员"), 1u);

    // The session is kept: after a restart the lobby shows the member at once.
    ASSERT_EQ(stop(), 0);
    startApp();
    EXPECT_TRUE(eventually([&] { return find(tree(), "text", "demo 会员").has_value(); })) << ctl("tree").output;
}
