#include "platform/script/modules/AlertManagerModule.h"

#include <string>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/script/modules/ModuleArguments.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"

namespace kit {
namespace {

constexpr const char* label = "AlertManager.alertWithArgs";

// Alert.prompt's types; what each shows besides the buttons.
enum class PromptType { none, plainText, secureText, loginPassword };

struct Button {
    std::string key;
    std::string title;
};

// A text argument; none when absent or null, and, after a log line, when it is no text.
std::optional<std::string> textOf(const Value& args, const char* name)
{
    const auto found = args.find(name);
    if (found == args.end() || found->is_null())
        return std::nullopt;
    if (found->is_string())
        return found->get<std::string>();
    log::error("{}: {} is {}, not text; left out", label, name, moduleArguments::shown(*found));
    return std::nullopt;
}

PromptType promptTypeOf(const Value& args)
{
    const auto type = textOf(args, "type");
    if (!type || *type == "default")
        return PromptType::none;
    if (*type == "plain-text")
        return PromptType::plainText;
    if (*type == "secure-text")
        return PromptType::secureText;
    if (*type == "login-password")
        return PromptType::loginPassword;
    log::warn("{}: type \"{}\" is none of default, plain-text, secure-text, login-password; a plain alert is shown",
              label, *type);
    return PromptType::none;
}

// The buttons as the script lists them, each a dictionary of one key and its title; the ones that are
// not are left out with a log line. None given: OK, and for a prompt Cancel too, as on the phone.
std::vector<Button> buttonsOf(const Value& args, PromptType type, std::optional<std::string>& cancelKey)
{
    std::vector<Button> buttons;
    const auto given = args.find("buttons");
    if (given != args.end() && !given->is_null() && !given->is_array())
        log::error("{}: buttons is {}, not a list; the default buttons are shown", label, moduleArguments::shown(*given));
    if (given != args.end() && given->is_array()) {
        for (const auto& button : *given) {
            if (!button.is_object() || button.size() != 1) {
                log::error("{}: a button is {}, not a dictionary of one key and its title; left out", label,
                           moduleArguments::shown(button));
                continue;
            }
            const auto first = button.begin();
            const Value& title = first.value();
            buttons.push_back({first.key(), title.is_string() ? title.get<std::string>() : title.dump()});
        }
    }
    if (!buttons.empty())
        return buttons;
    if (type == PromptType::none) {
        cancelKey = "0";
        return {{"0", "确定"}};
    }
    cancelKey = "1";
    return {{"0", "确定"}, {"1", "取消"}};
}

void addFields(AlertController& alert, PromptType type, const std::optional<std::string>& defaultValue)
{
    const auto withDefault = [&](const char* placeholder) {
        return [placeholder, text = defaultValue.value_or("")](const std::shared_ptr<TextField>& field) {
            if (placeholder)
                field->setPlaceholder(placeholder);
            field->setText(text);
        };
    };
    switch (type) {
    case PromptType::none: break;
    case PromptType::plainText: alert.addTextField(withDefault(nullptr)); break;
    case PromptType::secureText: alert.addTextField(withDefault("密码"), AlertTextEntry::secure); break;
    case PromptType::loginPassword:
        alert.addTextField(withDefault("登录"));
        alert.addTextField([](const std::shared_ptr<TextField>& field) { field->setPlaceholder("密码"); },
                           AlertTextEntry::secure);
        break;
    }
}

// What the script's callback hears of a tap: the button's key, and what was typed into a prompt.
Value answerOf(const std::string& key, PromptType type, const AlertController* alert)
{
    const auto& fields = alert ? alert->textFields() : std::vector<std::shared_ptr<TextField>>{};
    if (type == PromptType::none || fields.empty())
        return Value::array({key});
    if (type == PromptType::loginPassword)
        return Value::array({key, {{"login", fields.front()->text()}, {"password", fields.back()->text()}}});
    return Value::array({key, fields.front()->text()});
}

}  // namespace

std::shared_ptr<AlertManagerModule> AlertManagerModule::create()
{
    return std::shared_ptr<AlertManagerModule>(new AlertManagerModule);
}

AlertManagerModule::AlertManagerModule()
{
    exportMethod({"", "alertWithArgs:(NSDictionary *)args callback:(RCTResponseSenderBlock)callback", false},
                 [this](const ScriptCall& call) {
                     auto alert = makeAlert(call.argument(0), call.callbacks.empty() ? nullptr : call.callbacks[0]);
                     if (!alert)
                         return;
                     auto over = Window::topPresentedController();
                     if (!over) {
                         log::error("{}: there is no window to show the alert in; it is not shown", label);
                         return;
                     }
                     std::erase_if(shown_, [](const auto& shown) { return shown.expired(); });
                     shown_.push_back(alert);
                     over->presentViewController(alert, true);
                 });
}

AlertManagerModule::~AlertManagerModule()
{
    // Their buttons would answer a script that is gone.
    MainQueue::async([shown = std::move(shown_)] {
        for (const auto& weak : shown)
            if (auto alert = weak.lock(); alert && alert->presentingViewController())
                alert->presentingViewController()->dismissViewController(true);
    });
}

std::shared_ptr<AlertController> AlertManagerModule::makeAlert(const Value& args, ScriptCallback callback)
{
    if (!args.is_object()) {
        log::error("{}: expected a dictionary of the alert's title, message and buttons, got {}; nothing is shown",
                   label, moduleArguments::shown(args));
        return nullptr;
    }
    const auto title = textOf(args, "title");
    const auto message = textOf(args, "message");
    if (!title && !message) {
        log::error("{}: an alert needs a title, a message or both; nothing is shown", label);
        return nullptr;
    }
    const PromptType type = promptTypeOf(args);
    auto cancelKey = textOf(args, "cancelButtonKey");
    const auto destructiveKey = textOf(args, "destructiveButtonKey");
    const auto buttons = buttonsOf(args, type, cancelKey);

    auto alert = AlertController::create(title, message, UIAlertControllerStyleAlert);
    addFields(*alert, type, textOf(args, "defaultValue"));
    std::weak_ptr<AlertController> weakAlert = alert;
    for (const auto& button : buttons) {
        AlertActionStyle style = UIAlertActionStyleDefault;
        if (button.key == cancelKey)
            style = UIAlertActionStyleCancel;
        else if (button.key == destructiveKey)
            style = UIAlertActionStyleDestructive;
        alert->addAction(AlertAction::create(button.title, style, [key = button.key, type, weakAlert, callback](const auto&) {
            if (callback)
                callback(answerOf(key, type, weakAlert.lock().get()));
        }));
    }
    return alert;
}

}  // namespace kit
