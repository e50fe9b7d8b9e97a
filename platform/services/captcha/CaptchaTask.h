#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace kit {

// The values a captcha check starts from, as the station's server hands them to its script layer.
struct CaptchaRegistration {
    std::string gt;
    std::string challenge;
    Value success;
};

// A failure of the captcha widget or of a task working for it: the widget's error type, a description
// and, when another failure caused it, that one's description.
struct CaptchaError {
    long type = 0;
    std::string description;
    std::optional<std::string> underlying;
};

// The widget's error types: its server could not be reached or did not answer in time; its server
// answered outside the protocol (status, shape, a picture that is no PNG); no registration values;
// a failure of the app's own task (its validation request).
inline constexpr long CaptchaErrorTypeNetwork = 1;
inline constexpr long CaptchaErrorTypeServer = 2;
inline constexpr long CaptchaErrorTypeRegistration = 3;
inline constexpr long CaptchaErrorTypeCustomTask = 7;

// How the captcha widget registers and validates through the app instead of by itself: registration
// answers the values to start from; validation sends the widget's result to the app's server and
// answers whether it passed; cancel stops what is under way. Completions run once each, on any thread.
class CaptchaTask {
public:
    virtual ~CaptchaTask() = default;

    using RegisterCompletion = std::function<void(std::optional<CaptchaRegistration>, std::optional<CaptchaError>)>;
    using ValidateCompletion = std::function<void(bool passed, std::optional<CaptchaError>)>;

    virtual void registerChallenge(RegisterCompletion completion) = 0;
    virtual void validate(const Value& result, ValidateCompletion completion) = 0;
    virtual void cancel() = 0;
};

}  // namespace kit
