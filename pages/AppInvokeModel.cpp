/*
 * Carries what a component page's scripts call over to the app, and texts from the app back to the
 * page. The scripts see the entries built in pageObjects; a call to one arrives in
 * pageObjectCalled, which finds the matching method by name. Navigation commands leave as one
 * shared notification and texts go to the recorded page, both from the main queue, so callers
 * return before either happens. A text needs a page recorded earlier by
 * didCreateJavaScriptContext.
 */
#include "pages/AppInvokeModel.h"

#include <functional>
#include <map>
#include <mutex>

#include "common/NotificationNames.h"
#include "pages/GamePageSupport.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "platform/web/UserGesture.h"

namespace {

// Shown over whatever is on screen, as the phone's own alerts are.
std::shared_ptr<kit::AlertController> showAlert(const std::string& title, const std::string& message, const std::string& button)
{
    auto over = kit::Window::topPresentedController();
    // Without a window the text goes to the log alone and the caller gets null, which leaves the
    // weak failureAlert empty, so the next failure tries to show an alert again.
    if (!over) {
        kit::log::warn("{}: {} (no window to show it in)", title, message);
        return nullptr;
    }
    auto alert = kit::AlertController::create(title, message, kit::UIAlertControllerStyleAlert);
    alert->addAction(kit::AlertAction::create(button, kit::UIAlertActionStyleDefault, nullptr));
    over->presentViewController(alert, true);
    return alert;
}

// The failure alert is shown once however often a page fails to open an app; again once it is gone.
std::weak_ptr<kit::AlertController> failureAlert;

}  // namespace

std::shared_ptr<AppInvokeModel> AppInvokeModel::getInstance()
{
    static std::mutex lock;
    // Never destroyed: the component page it keeps must not be torn down at exit, after the web engine.
    static auto& instance = *new std::shared_ptr<AppInvokeModel>;
    // Held over both the test and the creation, so two threads asking first at once still get the
    // same object.
    std::lock_guard held(lock);
    if (!instance)
        instance.reset(new AppInvokeModel);
    return instance;
}

void AppInvokeModel::postPageEvent(const std::string& name)
{
    // The name is copied into the block, which runs after the caller's string may be gone. For
    // popToHome, listeners receive method "nativeEvent" with messageId "popToHome".
    kit::MainQueue::async([name] {
        // kit's notifications carry their dictionary as user info; the sender slot is an identity only.
        kit::NotificationCenter::defaultCenter().post(nativeCallReactNotification, nullptr,
                                                      kit::Value{{"method", "nativeEvent"}, {"messageId", name}});
    });
}

void AppInvokeModel::popToUp()
{
    postPageEvent("popToUp");
}

void AppInvokeModel::resetToLogin()
{
    kit::log::info("resetToLogin");
    postPageEvent("resetToLogin");
}

void AppInvokeModel::resetToAccount()
{
    kit::log::info("resetToAccount");
    postPageEvent("resetToAccount");
}

void AppInvokeModel::popToHome()
{
    kit::log::info("popToHome");
    postPageEvent("popToHome");
}

void AppInvokeModel::pushToService()
{
    kit::log::info("pushToService");
    postPageEvent("pushToService");
}

void AppInvokeModel::weakUpThirdApp(const kit::Value& address)
{
    // The user gesture is read here, while the page's call is still being handled; inside the
    // queued block its scope could already have ended.
    kit::MainQueue::async([address, userGesture = kit::isHandlingUserGesture()] {
        gamepage::openInAnotherApp(address, userGesture, [] {
            // An alert can outlive its time on screen if something still holds it, so being alive
            // is not enough: it must also have a presenting controller.
            if (auto shown = failureAlert.lock(); shown && shown->presentingViewController()) {
                kit::log::info("weakUpThirdApp: the app could not be opened; the alert saying so is on screen already");
                return;
            }
            failureAlert = showAlert("提示", "无法跳转", "确定");
        });
    });
}

void AppInvokeModel::postMessage(const kit::Value& message)
{
    // A text goes as it is, without added quotes. A page's call without arguments arrives as null
    // and so takes the JSON way, with the warning.
    std::string text = message.is_string() ? message.get<std::string>() : kit::toJSON(message);
    if (!message.is_string())
        kit::log::warn("postMessage: expected a text, got {}; its JSON text is sent", message.type_name());
    // The page is looked up when the block runs, so a text goes to the page recorded by then; with
    // none, it is dropped.
    kit::MainQueue::async([self = getInstance(), text = std::move(text)]() mutable {
        if (self->rncView_)
            self->rncView_->webPostMessage(std::move(text));
    });
}

void AppInvokeModel::messageReceived()
{
    // Goes to the page at once on the caller's thread, so it can overtake texts postMessage has
    // queued.
    if (rncView_)
        rncView_->messageReceived();
}

// The component's side.

kit::ScriptPageObjects AppInvokeModel::pageObjects(const std::string& bindingName)
{
    kit::ScriptPageObjects objects;
    // An entry with a value is answered by that value; each one without needs its name in the
    // table in pageObjectCalled, or its calls are ignored.
    objects.objects = {{bindingName,
                        {{"getDeviceType", kit::Value("ios"), std::nullopt},
                         {"getMemberToken", kit::Value(""), std::nullopt},
                         {"popToUp", std::nullopt, std::nullopt},
                         {"resetToLogin", std::nullopt, std::nullopt},
                         {"resetToAccount", std::nullopt, std::nullopt},
                         {"popToHome", std::nullopt, std::nullopt},
                         {"pushToService", std::nullopt, std::nullopt},
                         {"weakUpThirdApp", std::nullopt, std::nullopt},
                         {"postMessage", std::nullopt, std::nullopt}}}};
    return objects;
}

void AppInvokeModel::didCreateJavaScriptContext(const std::shared_ptr<kit::ScriptWebView>& view,
                                                const std::shared_ptr<kit::ScriptContext>&)
{
    // The newest component page gets the messages of every page that holds this object.
    rncView_ = view;
}

void AppInvokeModel::pageObjectCalled(const std::shared_ptr<kit::ScriptWebView>&, const std::string& method,
                                      const kit::Value& arguments)
{
    // Only the first argument counts: ["a", "b"] gives "a", and an empty array gives null.
    const kit::Value argument = arguments.empty() ? kit::Value() : arguments[0];
    // The entries capture by reference, which holds because the chosen one runs before this method
    // returns.
    const std::map<std::string, std::function<void()>> calls = {
        {"popToUp", [&] { popToUp(); }},
        {"resetToLogin", [&] { resetToLogin(); }},
        {"resetToAccount", [&] { resetToAccount(); }},
        {"popToHome", [&] { popToHome(); }},
        {"pushToService", [&] { pushToService(); }},
        {"weakUpThirdApp", [&] { weakUpThirdApp(argument); }},
        {"postMessage", [&] { postMessage(argument); }},
    };
    const auto found = calls.find(method);
    if (found == calls.end()) {
        kit::log::warn("AppInvokeModel: the page called {}, which it does not offer; ignored", method);
        return;
    }
    found->second();
}
