#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/Value.h"
#include "platform/services/captcha/CaptchaTask.h"

namespace kit {

class CaptchaManager;

// What the app answers after seeing the server's word on a placed piece: go on with it, or count the
// attempt as failed (the widget then offers a new puzzle).
enum CaptchaDecision : long {
    CaptchaDecisionContinue = 0,
    CaptchaDecisionStop = 1,
};

// Told what the captcha widget does, on the main thread. Only the result and the failure must be
// answered; the rest have defaults.
class CaptchaManagerDelegate {
public:
    virtual ~CaptchaManagerDelegate() = default;

    // The check ended: code "1" with {"challenge", "validate", "seccode"} when the piece was placed;
    // "0" with an empty result after three wrong answers in a row (the widget then goes on with a new
    // puzzle). `message` says it in a few words.
    virtual void captchaDidReceiveResult(CaptchaManager& manager, const std::string& code, const Value& result,
                                         const std::string& message) = 0;
    // Something kept the widget from going on (its server, a puzzle it cannot show, no registration);
    // it stays up and offers to try again.
    virtual void captchaDidFail(CaptchaManager& manager, const CaptchaError& error) = 0;

    // The registration values arrived (or did not: `error`); `reply` with those to use.
    virtual void captchaWillUseRegistration(CaptchaManager&, const Value& registration,
                                            const std::optional<CaptchaError>&, std::function<void(Value)> reply)
    {
        reply(registration);
    }
    // The server's answer to a placed piece, or why there is none; `decide` what the widget does next.
    virtual void captchaDidReceiveCheckAnswer(CaptchaManager&, const std::string&, const std::optional<HTTPURLResponse>&,
                                              const std::optional<CaptchaError>& error,
                                              std::function<void(CaptchaDecision)> decide)
    {
        decide(error ? CaptchaDecisionStop : CaptchaDecisionContinue);
    }
    // The member closed the widget before it ended (its close button, or Escape).
    virtual void captchaUserDidClose(CaptchaManager&) {}
};

}  // namespace kit
