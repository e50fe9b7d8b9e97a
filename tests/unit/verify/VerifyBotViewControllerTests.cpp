#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/ReactNativeModule.h"
#include "common/NativeCallReact.h"
#include "platform/foundation/Log.h"
#include "platform/services/captcha/CaptchaView.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/NavigationController.h"
#include "tests/unit/script/ReactNativeTestBundle.h"
#include "tests/unit/script/ScriptTestSupport.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/TestApp.h"
#include "verify/VerifyBotViewController.h"

namespace {

using kit::testing::LogLines;

// Gives the test app a new window with a navigation controller at its root. Checks attach
// themselves to that controller as children, so the tests look for them there.
std::shared_ptr<kit::NavigationController> freshNavigation()
{
    auto window = TestApp::freshWindow();
    auto navigation = kit::NavigationController::create(kit::ViewController::create());
    window->setRootViewController(navigation);
    return navigation;
}

// Picks children by their dynamic type, in the parent's order, so other controllers attached to
// the same parent do not disturb the counts.
template <typename T>
std::vector<std::shared_ptr<T>> childrenOf(const kit::ViewController& parent)
{
    std::vector<std::shared_ptr<T>> found;
    for (const auto& child : parent.childViewControllers())
        if (auto typed = std::dynamic_pointer_cast<T>(child))
            found.push_back(typed);
    return found;
}

class VerifyViewTest : public ::testing::Test {
protected:
    // From here main-queue work waits until a test calls runUntilIdle, which lets the test look at
    // the state before and after that work.
    void SetUp() override { loop = kit::testing::ManualMainLoop::install(); }
    void TearDown() override
    {
        // The order matters: the widgets are stopped first, then the loop runs whatever that left
        // queued, and the loop is uninstalled last, when nothing needs it any more.
        for (auto& check : childrenOf<VerifyBotViewController>(*navigation))
            check->manager()->stopCaptcha();
        loop->runUntilIdle();
        // The application object is shared by the tests of this process, so a delegate left in
        // place would carry over into the next one.
        kit::Application::shared().setDelegate({});
        kit::testing::ManualMainLoop::uninstall();
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    // The window, the navigation controller and the module are made together with the fixture
    // object, which is before SetUp installs the loop.
    std::shared_ptr<kit::NavigationController> navigation = freshNavigation();
    std::shared_ptr<ReactNativeModule> module = ReactNativeModule::create();
    LogLines log;
};

}  // namespace

TEST_F(VerifyViewTest, AConfigurationAttachesAnInvisibleControllerThatStartsTheWidgetOverTheWindow)
{
    module->verifyView(R"({"gt": "G", "challenge": "C", "success": 1})");
    EXPECT_TRUE(log.any("跳转第三方验证"));
    EXPECT_TRUE(childrenOf<VerifyBotViewController>(*navigation).empty()) << "the controller is made on the main queue";
    loop->runUntilIdle();
    const auto checks = childrenOf<VerifyBotViewController>(*navigation);
    // An assertion, since the next line takes the first element and an empty list would have none.
    ASSERT_EQ(checks.size(), 1u);
    const auto& check = checks[0];
    EXPECT_EQ(check->configDic(), kit::Value::parse(R"({"gt": "G", "challenge": "C", "success": 1})"));
    // The controller's own view takes no room, yet it has to sit in the navigation's view; what
    // the user sees is the widget.
    EXPECT_EQ(check->view()->frame(), kit::Rect());
    EXPECT_EQ(check->view()->superview(), navigation->view());
    EXPECT_EQ(check->view()->backgroundColor(), kit::Color::white(0));
    ASSERT_TRUE(check->asyncTask());
    EXPECT_EQ(check->asyncTask()->configDic(), check->configDic());
    EXPECT_EQ(check->asyncTask()->delegate(), check);
    EXPECT_EQ(check->manager()->language(), 0);
    EXPECT_TRUE(check->manager()->isShowing());
    EXPECT_EQ(check->manager()->challenge(), "C") << "registration comes from the configuration";

    // Each check has a controller, a manager and a task of its own.
    module->verifyView(R"({"gt": "G2", "challenge": "C2", "success": 1})");
    loop->runUntilIdle();
    const auto both = childrenOf<VerifyBotViewController>(*navigation);
    // The first check has not ended, so its controller is still attached beside the second one.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0]->manager(), both[1]->manager());
    EXPECT_NE(both[0]->asyncTask(), both[1]->asyncTask());
}

// verifyView given anything but the text of a JSON object: the check starts all the same and registers
// with empty values, the script layer hears at once that it failed, and one log line says what arrived
// (its start) and what was expected.
class VerifyBadConfigurationTest : public kit::testing::ScriptFixture {};

TEST_F(VerifyBadConfigurationTest, StartsTheCheckWithEmptyValuesAndTellsTheScriptLayerItFailed)
{
    start(kit::testing::reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
new NativeEventEmitter(NativeModules.NativeCallReact).addListener('verifygetmsg', (text) => Test.record('verifygetmsg', text));
Test.record('ready', null);
)JS"));
    ASSERT_TRUE(waitForRecord("ready"));
    NativeCallReact::shareInstace()->setBridge(bridge);
    auto navigation = freshNavigation();
    auto module = ReactNativeModule::create();
    LogLines log;

    const std::string longText = "<html>" + std::string(5000, 'x');
    const struct {
        kit::Value argument;
        std::string logged;
    } cases[] = {
        {"not json", R"(got text that is not JSON: "not json";)"},
        {"", R"(got text that is not JSON: "";)"},
        {"[1, 2]", R"(got the text of a JSON array: "[1, 2]";)"},
        {R"("gt")", R"(got the text of a JSON string: "\"gt\"";)"},
        {longText, R"(got text that is not JSON: "<html>xxx)"},
        {3, "got a number argument, not text: 3;"},
        {kit::Value(), "got a null argument, not text: null;"},
    };
    size_t heard = 0;
    for (const auto& c : cases) {
        log.take();
        module->verifyView(c.argument);
        ASSERT_TRUE(waitForRecord("verifygetmsg", ++heard)) << c.argument;
        EXPECT_EQ(recorder->entries("verifygetmsg").back().value, "") << c.argument;

        const auto checks = childrenOf<VerifyBotViewController>(*navigation);
        ASSERT_EQ(checks.size(), 1u) << c.argument;
        const auto& check = checks[0];
        EXPECT_EQ(check->configDic(), kit::Value::object());
        EXPECT_TRUE(check->manager()->isShowing());
        ASSERT_TRUE(check->asyncTask());
        std::optional<kit::CaptchaRegistration> registered;
        check->asyncTask()->registerChallenge([&](std::optional<kit::CaptchaRegistration> values, std::optional<kit::CaptchaError>) {
            registered = values;
        });
        ASSERT_TRUE(registered);
        EXPECT_EQ(registered->gt, "");
        EXPECT_EQ(registered->challenge, "");

        std::vector<std::string> said;
        for (auto& line : log.take())
            if (line.find("verifyView") != std::string::npos)
                said.push_back(line);
        ASSERT_EQ(said.size(), 1u) << c.argument;
        EXPECT_NE(said[0].find("expected the text of a JSON object"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(c.logged), std::string::npos) << said[0];
        EXPECT_LT(said[0].size(), 400u) << "what arrived is cut after its start";
        EXPECT_EQ(said[0].find('\n'), std::string::npos) << said[0];

        check->manager()->stopCaptcha();
        check->view()->removeFromSuperview();
        check->removeFromParentViewController();
    }
    kit::Application::shared().setDelegate({});
}

// The outcomes of a check as the script layer receives them, and what becomes of the controller.
class VerifyOutcomeTest : public kit::testing::ScriptFixture {};

TEST_F(VerifyOutcomeTest, EachCallbackSendsWhatTheScriptLayerExpectsAndDetachesOnlyWhenTheCheckIsOver)
{
    start(kit::testing::reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
new NativeEventEmitter(NativeModules.NativeCallReact).addListener('verifygetmsg', (text) => Test.record('verifygetmsg', text));
Test.record('ready', null);
)JS"));
    ASSERT_TRUE(waitForRecord("ready"));
    NativeCallReact::shareInstace()->setBridge(bridge);
    auto navigation = freshNavigation();
    LogLines log;

    const kit::Value passed = {{"challenge", "C"}, {"validate", "V"}, {"seccode", "V|jordan"}};
    const struct {
        const char* name;
        std::function<void(VerifyBotViewController&)> happen;
        std::optional<std::string> received;
        bool attached;
        const char* logged;
    } cases[] = {
        {"result 1", [&](VerifyBotViewController& c) { c.captchaDidReceiveResult(*c.manager(), "1", passed, ""); },
         passed.dump(2), false, nullptr},
        {"result 0", [](VerifyBotViewController& c) { c.captchaDidReceiveResult(*c.manager(), "0", kit::Value::object(), ""); },
         "", true, nullptr},
        {"closed", [](VerifyBotViewController& c) { c.captchaUserDidClose(*c.manager()); }, "", false, nullptr},
        {"check error",
         [](VerifyBotViewController& c) {
             c.captchaDidReceiveCheckAnswer(*c.manager(), "", std::nullopt,
                                            kit::CaptchaError{kit::CaptchaErrorTypeNetwork, "down", std::nullopt},
                                            [](kit::CaptchaDecision d) { EXPECT_EQ(d, kit::CaptchaDecisionStop); });
         },
         "", true, "validate error: 1, down"},
        {"check answer",
         [](VerifyBotViewController& c) {
             c.captchaDidReceiveCheckAnswer(*c.manager(), R"({"success": false})", std::nullopt, std::nullopt,
                                            [](kit::CaptchaDecision d) { EXPECT_EQ(d, kit::CaptchaDecisionContinue); });
         },
         std::nullopt, true, "data: {\"success\": false}"},
        {"widget error",
         [](VerifyBotViewController& c) {
             c.captchaDidFail(*c.manager(), kit::CaptchaError{kit::CaptchaErrorTypeServer, "no puzzle", std::nullopt});
         },
         std::nullopt, true, "error: no puzzle"},
    };
    size_t expected = 0;
    for (const auto& c : cases) {
        auto check = VerifyBotViewController::create();
        check->setConfigDic({{"gt", "G"}});
        navigation->addChildViewController(check);
        log.take();
        c.happen(*check);
        EXPECT_EQ(childrenOf<VerifyBotViewController>(*navigation).size(), c.attached ? 1u : 0u) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log.any(c.logged)) << c.name;
        }
        if (c.received) {
            ASSERT_TRUE(waitForRecord("verifygetmsg", ++expected)) << c.name;
            EXPECT_EQ(recorder->entries("verifygetmsg").back().value, *c.received) << c.name;
        }
        if (c.attached)
            check->removeFromParentViewController();
    }
    // Nothing else reached the script layer: a last event arrives right after the expected ones.
    NativeCallReact::shareInstace()->callReactNativeVerifyResponse(kit::Value{{"last", 1}});
    ASSERT_TRUE(waitForRecord("verifygetmsg", expected + 1));
    EXPECT_EQ(recorder->count("verifygetmsg"), expected + 1);

    // The registration the widget asks for is the configuration, whatever it was handed.
    auto check = VerifyBotViewController::create();
    check->setConfigDic({{"gt", "G"}, {"challenge", "C"}});
    kit::Value used;
    check->captchaWillUseRegistration(*check->manager(), {{"gt", "other"}}, std::nullopt, [&](kit::Value v) { used = v; });
    EXPECT_EQ(used, check->configDic());
    kit::Application::shared().setDelegate({});
}
