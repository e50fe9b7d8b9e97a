#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script/modules/AlertManagerModule.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "tests/unit/script/modules/CoreModuleFixture.h"
#include "tests/unit/support/LogLines.h"

using namespace kit;
using kit::testing::CoreModuleFixture;
using kit::testing::waitUntil;

// React Native's Alert.alert and Alert.prompt as they reach AlertManager.alertWithArgs on iOS.

namespace {

struct Field {
    std::string text;
    std::string placeholder;
    bool operator==(const Field&) const = default;
};

std::vector<std::pair<std::string, AlertActionStyle>> buttonsOf(const AlertController& alert)
{
    std::vector<std::pair<std::string, AlertActionStyle>> buttons;
    for (const auto& action : alert.actions())
        buttons.emplace_back(action->title().value_or(""), action->style());
    return buttons;
}

std::vector<Field> fieldsOf(const AlertController& alert)
{
    std::vector<Field> fields;
    for (const auto& field : alert.textFields())
        fields.push_back({field->text(), field->placeholder().value_or("")});
    return fields;
}

}  // namespace

TEST(AlertManagerModuleTest, TheArgumentsMakeTheButtonsAndFieldsAndATapAnswersWithTheKeyAndWhatWasTyped)
{
    kit::testing::LogLines log;
    constexpr auto plain = UIAlertActionStyleDefault;
    constexpr auto cancel = UIAlertActionStyleCancel;
    constexpr auto destructive = UIAlertActionStyleDestructive;
    static const struct {
        const char* name;
        const char* args;
        std::vector<std::pair<std::string, AlertActionStyle>> buttons;
        std::vector<Field> fields;
        std::vector<std::string> typed;  // appended to each field in turn
        size_t tapped;
        const char* answer;
    } cases[] = {
        {"Alert.alert with its own buttons",
         R"({"title": "删除?", "message": "不能撤销", "type": "default", "buttons": [{"0": "取消"}, {"1": "删除"}, {"2": "稍后"}],
             "cancelButtonKey": "0", "destructiveButtonKey": "1"})",
         {{"取消", cancel}, {"删除", destructive}, {"稍后", plain}}, {}, {}, 1, R"(["1"])"},
        {"Alert.alert without buttons", R"({"title": "", "message": "完成", "buttons": []})", {{"确定", cancel}}, {}, {}, 0,
         R"(["0"])"},
        {"a prompt without buttons, from its default value",
         R"({"title": "名字", "type": "plain-text", "defaultValue": "张", "buttons": []})", {{"确定", plain}, {"取消", cancel}},
         {{"张", ""}}, {"三"}, 0, R"(["0", "张三"])"},
        {"a secure prompt", R"({"title": "口令", "type": "secure-text", "buttons": [{"0": "OK"}], "keyboardType": "numeric"})",
         {{"OK", plain}}, {{"", "密码"}}, {"pw"}, 0, R"(["0", "pw"])"},
        {"a login prompt, cancelled",
         R"({"title": "登录", "type": "login-password", "defaultValue": "me", "buttons": [{"0": "Cancel"}, {"1": "Go"}],
             "cancelButtonKey": "0", "preferredButtonKey": "1", "userInterfaceStyle": "dark"})",
         {{"Cancel", cancel}, {"Go", plain}}, {{"me", "登录"}, {"", "密码"}}, {"", "pw"}, 0,
         R"(["0", {"login": "me", "password": "pw"}])"},
        {"an unknown type", R"({"title": "t", "type": "fancy", "buttons": [{"0": "A"}]})", {{"A", plain}}, {}, {}, 0, R"(["0"])"},
        {"buttons that are not one-key dictionaries",
         R"({"message": "m", "buttons": [{"0": "A"}, "junk", {"1": "B", "2": "C"}, {}, {"3": 7}], "cancelButtonKey": 3})",
         {{"A", plain}, {"7", plain}}, {}, {}, 1, R"(["3"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Value> answers;
        auto alert = AlertManagerModule::makeAlert(Value::parse(c.args), [&](Value answer) { answers.push_back(answer); });
        ASSERT_TRUE(alert);
        EXPECT_EQ(buttonsOf(*alert), c.buttons);
        EXPECT_EQ(fieldsOf(*alert), c.fields);
        for (size_t i = 0; i < c.typed.size(); ++i)
            alert->textFields()[i]->insertText(c.typed[i]);
        alert->actions()[c.tapped]->perform();
        EXPECT_EQ(answers, std::vector<Value>{Value::parse(c.answer)});
    }
    EXPECT_FALSE(log.lines(log::Level::warn).empty()) << "the unknown type is said";
    EXPECT_EQ(log.lines(log::Level::error).size(), 4u) << "each bad button, and the key that is no text, is said";

    // What describes no alert shows none.
    for (const char* args : {R"("an alert")", "null", "{}", R"({"title": 5, "buttons": [{"0": "A"}]})"}) {
        SCOPED_TRACE(args);
        EXPECT_FALSE(AlertManagerModule::makeAlert(Value::parse(args), [](Value) {}));
    }
}

namespace {

class AlertManagerFixture : public CoreModuleFixture {
protected:
    void SetUp() override
    {
        CoreModuleFixture::SetUp();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }

    // The alert on top, once it is there and has come in.
    std::shared_ptr<AlertController> alertOnTop(const std::optional<std::string>& title)
    {
        std::shared_ptr<AlertController> alert;
        waitUntil([&] {
            alert = std::dynamic_pointer_cast<AlertController>(Window::topPresentedController());
            return alert && alert->title() == title;
        });
        return alert;
    }
    // As the member's tap does: the alert goes, then the button's handler runs.
    static void tap(const std::shared_ptr<AlertController>& alert, const std::string& title)
    {
        for (const auto& action : alert->actions())
            if (action->title() == title) {
                alert->dismissViewController(false);
                action->perform();
            }
    }

    std::shared_ptr<Window> window = Window::create({0, 0, 320, 480});
    std::shared_ptr<ViewController> root = ViewController::create();
};

}  // namespace

TEST_F(AlertManagerFixture, AnAlertGoesOverTheTopControllerAndASecondOneOverTheFirst)
{
    run(R"JS(
const show = (title) => NativeModules.AlertManager.alertWithArgs(
  {title, buttons: [{0: '取消'}, {1: '好'}], cancelButtonKey: '0'}, (key, value) => record(title, [key, value]));
show('first');
show('second');
)JS");
    auto second = alertOnTop("second");
    ASSERT_TRUE(second);
    auto first = std::dynamic_pointer_cast<AlertController>(second->presentingViewController());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), "first");
    EXPECT_EQ(first->presentingViewController(), root);

    tap(second, "好");
    ASSERT_TRUE(waitForRecord("second"));
    EXPECT_EQ(recorded("second"), Value::parse(R"(["1", null])"));
    EXPECT_EQ(alertOnTop("first"), first) << "the first is still up";
    tap(first, "取消");
    ASSERT_TRUE(waitForRecord("first"));
    EXPECT_EQ(recorded("first"), Value::parse(R"(["0", null])"));
    EXPECT_TRUE(waitUntil([&] { return Window::topPresentedController() == root; }));
}

TEST_F(AlertManagerFixture, AnAlertLeftOnScreenGoesWithItsBridge)
{
    run(R"JS(
NativeModules.AlertManager.alertWithArgs({title: 'left', buttons: [{0: 'OK'}]}, () => record('answered'));
)JS");
    ASSERT_TRUE(alertOnTop("left"));
    bridge->invalidate();
    bridge.reset();
    EXPECT_TRUE(waitUntil([&] { return Window::topPresentedController() == root; }));
    EXPECT_EQ(recorder->count("answered"), 0u);
}
