#pragma once

#include <memory>
#include <string>

#include "platform/foundation/URLSessionDataTask.h"
#include "platform/foundation/Value.h"
#include "platform/services/captcha/CaptchaTask.h"
#include "verify/DemoAyncTaskDelegate.h"

// The captcha widget's custom task: registration is answered from the script layer's configuration
// without a request; validation posts the widget's result to the captcha server's validation address
// and passes when the server answers 200 with "status" exactly "success". Any thread.
class DemoAyncTask : public kit::CaptchaTask, public std::enable_shared_from_this<DemoAyncTask> {
public:
    // `validateEndpoint`: the captcha server's validation address.
    static std::shared_ptr<DemoAyncTask> create(std::string validateEndpoint);

    std::shared_ptr<kit::URLSessionDataTask> registerDataTask() const { return registerDataTask_; }
    std::shared_ptr<kit::URLSessionDataTask> validateDataTask() const { return validateDataTask_; }
    std::shared_ptr<DemoAyncTaskDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DemoAyncTaskDelegate> delegate) { delegate_ = std::move(delegate); }
    const kit::Value& configDic() const { return configDic_; }
    void setConfigDic(kit::Value configuration) { configDic_ = std::move(configuration); }

    void registerChallenge(RegisterCompletion completion) override;
    void validate(const kit::Value& result, ValidateCompletion completion) override;
    void cancel() override;

    // The form body of a result: "key=value" in the dictionary's order joined by "&", each key and
    // value percent-encoded so none can add a field of its own.
    static std::string formBody(const kit::Value& result);

private:
    explicit DemoAyncTask(std::string validateEndpoint) : validateEndpoint_(std::move(validateEndpoint)) {}

    std::string validateEndpoint_;
    std::shared_ptr<kit::URLSessionDataTask> registerDataTask_;
    std::shared_ptr<kit::URLSessionDataTask> validateDataTask_;
    std::weak_ptr<DemoAyncTaskDelegate> delegate_;
    kit::Value configDic_ = kit::Value::object();
};
