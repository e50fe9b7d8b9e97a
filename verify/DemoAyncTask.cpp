/*
 * Supplies a captcha with its challenge and has its result checked. Registration answers at once
 * from the configuration already held, without a request; validate() posts the result as a form to
 * the endpoint and reads the JSON verdict. An outcome goes to the completion first and then to the
 * delegate, and "not passed" is kept apart from "could not be checked", which carries an error.
 */
#include "verify/DemoAyncTask.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLSession.h"

namespace {

constexpr double validationTimeout = 15;
// A validation answer is a few bytes of JSON; a longer one is refused as it arrives.
constexpr std::size_t longestValidationAnswer = 64 * 1024;

// A string is used as it is, since toJSON() would put quotes around it; other values become their
// JSON text, so 1 gives "1" and true gives "true".
std::string textOf(const kit::Value& value)
{
    return value.is_string() ? value.get<std::string>() : kit::toJSON(value);
}

// A missing key, or a configuration that is not an object, gives an empty string rather than an
// error.
std::string stringField(const kit::Value& configuration, const char* key)
{
    return configuration.is_object() && configuration.contains(key) ? textOf(configuration[key]) : "";
}

kit::CaptchaError taskError(std::optional<std::string> underlying)
{
    return {kit::CaptchaErrorTypeCustomTask, "Error occur.", std::move(underlying)};
}

}  // namespace

std::shared_ptr<DemoAyncTask> DemoAyncTask::create(std::string validateEndpoint)
{
    return std::shared_ptr<DemoAyncTask>(new DemoAyncTask(std::move(validateEndpoint)));
}

// The completion runs before this returns. `success` is passed on as the Value it was, not as
// text, and stays an empty Value when the configuration lacks it.
void DemoAyncTask::registerChallenge(RegisterCompletion completion)
{
    const kit::Value success = configDic_.is_object() && configDic_.contains("success") ? configDic_["success"] : kit::Value();
    completion(kit::CaptchaRegistration{stringField(configDic_, "gt"), stringField(configDic_, "challenge"), success},
               std::nullopt);
}

// A result that is not an object gives a form without fields; nested values are sent as JSON text
// inside their field.
std::string DemoAyncTask::formBody(const kit::Value& result)
{
    std::vector<std::pair<std::string, std::string>> fields;
    if (result.is_object()) {
        for (const auto& [key, value] : result.items())
            fields.emplace_back(key, textOf(value));
    }
    return kit::formEncode(fields);
}

void DemoAyncTask::validate(const kit::Value& result, ValidateCompletion completion)
{
    const auto address = kit::URL::parse(validateEndpoint_);
    if (!address) {
        // A malformed address is reported before validate() returns, so callers must be ready for
        // the completion to run inside their call.
        const auto failure = taskError("\"" + validateEndpoint_ + "\" is not an address");
        if (completion)
            completion(false, failure);
        if (auto told = delegate())
            told->asyncTaskDidFinish(false, failure);
        kit::log::warn("error:\n{}", *failure.underlying);
        return;
    }
    kit::URLRequest request(*address);
    request.method = "POST";
    request.setValue("application/x-www-form-urlencoded;charset=UTF-8", "Content-Type");
    request.body = formBody(result);
    request.cachePolicy = kit::NSURLRequestReloadIgnoringLocalCacheData;
    request.timeoutInterval = validationTimeout;
    request.maximumBodyBytes = longestValidationAnswer;
    std::weak_ptr<DemoAyncTask> weak = weak_from_this();
    // The closure holds the task weakly but owns a copy of the completion: if the task is gone
    // when the answer comes, the completion is still told and only the delegate call drops out.
    validateDataTask_ = kit::URLSession::shared()->dataTask(
        request, [weak = weak_from_this(), completion](std::string data, std::optional<kit::HTTPURLResponse> response,
                                                       std::optional<kit::URLError> error) {
            const auto tell = [&](bool passed, const std::optional<kit::CaptchaError>& failure) {
                if (completion)
                    completion(passed, failure);
            };
            const auto tellDelegate = [&](bool passed, const std::optional<kit::CaptchaError>& failure) {
                if (auto self = weak.lock(); self && self->delegate())
                    self->delegate()->asyncTaskDidFinish(passed, failure);
            };
            std::optional<std::string> failed;
            if (error || !response || response->statusCode != 200) {
                failed = error ? error->description : std::string();
            } else if (auto parsed = kit::parseJSON(data); !parsed) {
                failed = parsed.error();
            } else {
                const kit::Value& answer = parsed.value();
                // The type is checked before the key is looked up, so a JSON answer such as [] is
                // simply not passed. {"status":"success"} passes; any other status is a refusal,
                // told as false with no error.
                const bool passed = answer.is_object() && answer.contains("status") && answer["status"] == "success";
                if (passed) {
                    kit::log::info("通过业务流程");
                    tell(true, std::nullopt);
                } else {
                    tell(false, std::nullopt);
                    kit::log::info("无法通过业务流程");
                }
                tellDelegate(passed, std::nullopt);
                return;
            }
            // A status other than 200 wraps nothing; a transport or parse failure is wrapped.
            const auto failure = taskError(failed->empty() ? std::nullopt : failed);
            // `failed` is set on each path that gets here. A 404 leaves it "", so the error wraps
            // nothing; a timeout or unreadable JSON wraps its description.
            tell(false, failure);
            tellDelegate(false, failure);
            kit::log::warn("error:\n{}", *failed);
        });
    validateDataTask_->resume();
}

void DemoAyncTask::cancel()
{
    if (registerDataTask_)
        registerDataTask_->cancel();
    // There is no validation task until validate() has been given a usable address, so cancelling
    // earlier does nothing here.
    if (validateDataTask_)
        validateDataTask_->cancel();
}
