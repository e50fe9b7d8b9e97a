/*
 * Drives one captcha run from view load to a reported outcome. Loading the view builds the
 * manager, gives the custom task its configuration and starts the widget; from then on the
 * delegate callbacks carry control. Registration is answered from the same stored configuration,
 * so it has to be set before the view loads. Results, check errors and a close by the user go to
 * the script layer through the shared bridge object, with an empty object standing for no success.
 */
#include "verify/VerifyBotViewController.h"

#include "common/NativeCallReact.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Utf8Prefix.h"
#include "platform/ui/View.h"
#include "verify/CaptchaServer.h"

namespace {

constexpr double widgetTimeout = 5.0;
constexpr long simplifiedChinese = 0;
// The check's answer is logged, but never more of it than this.
constexpr std::size_t loggedAnswerBytes = 2000;

}  // namespace

std::shared_ptr<VerifyBotViewController> VerifyBotViewController::create()
{
    // The constructor is private, so std::make_shared could not reach it. Shared ownership must
    // exist before manager() or viewDidLoad() runs, because both call shared_from_this().
    return std::shared_ptr<VerifyBotViewController>(new VerifyBotViewController);
}

std::shared_ptr<kit::CaptchaManager> VerifyBotViewController::manager()
{
    if (!manager_) {
        manager_ = kit::CaptchaManager::create(captchaserver::registerEndpoint(), captchaserver::validateEndpoint(),
                                               widgetTimeout);
        manager_->setLanguage(simplifiedChinese);
        // shared_from_this() is inherited and yields a base-class pointer, hence the cast to a
        // type that implements the delegate interface.
        manager_->setDelegate(std::dynamic_pointer_cast<VerifyBotViewController>(shared_from_this()));
    }
    return manager_;
}

std::shared_ptr<NativeCallReact> VerifyBotViewController::nativeCallReact()
{
    if (!nativeCallReact_)
        nativeCallReact_ = NativeCallReact::shareInstace();
    return nativeCallReact_;
}

void VerifyBotViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::white(0));
    manager()->registerCaptcha(nullptr);
    asyncTask_ = DemoAyncTask::create(captchaserver::validateEndpoint());
    // The task keeps its delegate weakly, so this controller owning the task makes no ownership
    // cycle.
    asyncTask_->setDelegate(std::dynamic_pointer_cast<VerifyBotViewController>(shared_from_this()));
    // Delegate and configuration are in place before the manager receives the task, and the start
    // comes last.
    asyncTask_->setConfigDic(configDic_);
    manager()->configureCustomTask(asyncTask_, [] {});
    manager()->startCaptcha(true);
}

void VerifyBotViewController::captchaWillUseRegistration(kit::CaptchaManager&, const kit::Value&,
                                                         const std::optional<kit::CaptchaError>&,
                                                         std::function<void(kit::Value)> reply)
{
    // The incoming registration and error are ignored: the reply is the stored configuration, or
    // an empty object if none was set.
    reply(configDic_);
}

void VerifyBotViewController::captchaDidReceiveResult(kit::CaptchaManager&, const std::string& code,
                                                      const kit::Value& result, const std::string&)
{
    // The code is compared as text, so "1" passes while "0" or "01" reports an empty object and
    // leaves the controller attached.
    if (code != "1") {
        nativeCallReact()->callReactNativeVerifyResponse(kit::Value::object());
        return;
    }
    nativeCallReact()->callReactNativeVerifyResponse(result);
    detach();
}

void VerifyBotViewController::captchaDidReceiveCheckAnswer(kit::CaptchaManager& manager, const std::string& data,
                                                           const std::optional<kit::HTTPURLResponse>&,
                                                           const std::optional<kit::CaptchaError>& error,
                                                           std::function<void(kit::CaptchaDecision)> decide)
{
    // Both paths call decide once. An error is reported here and stops the flow; otherwise the
    // outcome is left to captchaDidReceiveResult.
    if (error) {
        nativeCallReact()->callReactNativeVerifyResponse(kit::Value::object());
        decide(kit::CaptchaDecisionStop);
        kit::log::warn("validate error: {}, {}", error->type, error->description);
        return;
    }
    // The session cookie is a credential of the captcha server's: it is logged masked.
    const auto session = manager.cookieValue("msid");
    kit::log::info("\nsession ID: {},\ndata: {}", session ? kit::log::masked(*session) : "(none)",
                   kit::utf8Prefix(data, loggedAnswerBytes));
    decide(kit::CaptchaDecisionContinue);
}

void VerifyBotViewController::captchaUserDidClose(kit::CaptchaManager&)
{
    nativeCallReact()->callReactNativeVerifyResponse(kit::Value::object());
    detach();
}

void VerifyBotViewController::captchaDidFail(kit::CaptchaManager&, const kit::CaptchaError& error)
{
    kit::log::warn("error: {}", error.description);
}

// Only logs. The pass flag is unused, so a refusal that carries no error also logs "(no error)".
void VerifyBotViewController::asyncTaskDidFinish(bool, const std::optional<kit::CaptchaError>& error)
{
    kit::log::info("{}", error ? error->description : "(no error)");
}

void VerifyBotViewController::detach()
{
    // The widget may have been the last to hold this controller; it stays until the call returns.
    auto keep = shared_from_this();
    if (isViewLoaded())
        view()->removeFromSuperview();
    removeFromParentViewController();
}
