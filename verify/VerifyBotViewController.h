#pragma once

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/services/captcha/CaptchaManager.h"
#include "platform/ui/ViewController.h"
#include "verify/DemoAyncTask.h"
#include "verify/DemoAyncTaskDelegate.h"

class NativeCallReact;

// One run of the captcha check: an invisible child of the root navigation controller that starts the
// widget when its view loads, answers the widget's callbacks and tells the script layer the outcome as
// "verifygetmsg" (the result's JSON on success, the empty text otherwise). It leaves its parent on
// success and when the member closes the widget. Main thread.
class VerifyBotViewController : public kit::ViewController,
                                public kit::CaptchaManagerDelegate,
                                public DemoAyncTaskDelegate {
public:
    static std::shared_ptr<VerifyBotViewController> create();

    // Made on first use: the registration and validation addresses, 5 seconds, simplified Chinese.
    std::shared_ptr<kit::CaptchaManager> manager();
    std::shared_ptr<NativeCallReact> nativeCallReact();
    std::shared_ptr<DemoAyncTask> asyncTask() const { return asyncTask_; }
    const kit::Value& configDic() const { return configDic_; }
    void setConfigDic(kit::Value configuration) { configDic_ = std::move(configuration); }

    void viewDidLoad() override;

    void captchaWillUseRegistration(kit::CaptchaManager& manager, const kit::Value& registration,
                                    const std::optional<kit::CaptchaError>& error,
                                    std::function<void(kit::Value)> reply) override;
    void captchaDidReceiveResult(kit::CaptchaManager& manager, const std::string& code, const kit::Value& result,
                                 const std::string& message) override;
    void captchaDidReceiveCheckAnswer(kit::CaptchaManager& manager, const std::string& data,
                                      const std::optional<kit::HTTPURLResponse>& response,
                                      const std::optional<kit::CaptchaError>& error,
                                      std::function<void(kit::CaptchaDecision)> decide) override;
    void captchaUserDidClose(kit::CaptchaManager& manager) override;
    void captchaDidFail(kit::CaptchaManager& manager, const kit::CaptchaError& error) override;

    void asyncTaskDidFinish(bool finished, const std::optional<kit::CaptchaError>& error) override;

private:
    VerifyBotViewController() = default;
    void detach();

    std::shared_ptr<kit::CaptchaManager> manager_;
    std::shared_ptr<NativeCallReact> nativeCallReact_;
    std::shared_ptr<DemoAyncTask> asyncTask_;
    kit::Value configDic_ = kit::Value::object();
};
