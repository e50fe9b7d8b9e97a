#pragma once

#include <optional>

#include "platform/services/captcha/CaptchaTask.h"

// Told when a validation of the captcha's result has ended: whether it passed, and why not when it
// failed for want of an answer.
class DemoAyncTaskDelegate {
public:
    virtual ~DemoAyncTaskDelegate() = default;
    virtual void asyncTaskDidFinish(bool finished, const std::optional<kit::CaptchaError>& error) = 0;
};
