#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Timer.h"
#include "platform/foundation/URLSession.h"
#include "platform/services/captcha/CaptchaManagerDelegate.h"
#include "platform/services/captcha/CaptchaProtocol.h"
#include "platform/services/captcha/CaptchaTask.h"
#include "platform/services/captcha/CaptchaView.h"

namespace kit {

// The captcha widget: a slide puzzle shown over the key window, talking to its server (see
// CaptchaProtocol.h) with cookies of its own. It registers (through the custom task when there is one,
// else from the registration address), lets the delegate settle the registration values, fetches a
// puzzle, sends where the member placed the piece, and reports the result: "1" when placed, "0" after
// three wrong answers in a row. A wrong answer shakes the piece and brings a new puzzle; a passed one
// is validated (by the custom task, else at the validation address) and the widget closes.
//
// The widget keeps itself alive while it is shown, so its owner may let go of it in a delegate call.
// Main thread.
class CaptchaManager : public std::enable_shared_from_this<CaptchaManager> {
public:
    // `timeout`: seconds each of the widget's own requests may take in all.
    static std::shared_ptr<CaptchaManager> create(std::string registerEndpoint, std::string validateEndpoint,
                                                  double timeout);
    ~CaptchaManager();
    CaptchaManager(const CaptchaManager&) = delete;
    CaptchaManager& operator=(const CaptchaManager&) = delete;

    // 0: simplified Chinese (the default); anything else: English.
    void setLanguage(long language) { language_ = language; }
    long language() const { return language_; }
    void setDelegate(std::weak_ptr<CaptchaManagerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Gets the registration values, on the next turn of the main queue (so a custom task configured
    // right after is the one asked). `completion` (may be empty) is told once they are settled.
    void registerCaptcha(std::function<void(std::optional<CaptchaError>)> completion);
    void configureCustomTask(std::shared_ptr<CaptchaTask> task, std::function<void()> completion);
    // Shows the widget over the key window and starts a puzzle once registered.
    void startCaptcha(bool animated);
    // Takes the widget down without telling the delegate, and stops what is under way.
    void stopCaptcha();

    bool isShowing() const { return view_ != nullptr; }
    std::shared_ptr<CaptchaView> view() const { return view_; }
    // A puzzle is up and waits for the member.
    bool awaitsAnswer() const { return view_ && view_->acceptsMoves(); }
    // The challenge being solved; empty before registration.
    std::string challenge() const;
    // A cookie the widget's server set.
    std::optional<std::string> cookieValue(std::string_view name) const { return session_->cookieValue(name); }

private:
    CaptchaManager(std::string registerEndpoint, std::string validateEndpoint, double timeout);

    std::shared_ptr<CaptchaManagerDelegate> delegate() const { return delegate_.lock(); }
    void beginRegistration();
    void registered(Value registration, std::optional<CaptchaError> error);
    void useRegistration(Value registration);
    void loadPuzzle(const std::string& message, CaptchaView::Tone tone);
    void puzzleArrived(Result<captcha::Puzzle> puzzle);
    void puzzleDecoded(const captcha::Puzzle& shape, ImagePtr picture, ImagePtr piece);
    void submit(double x);
    void checkAnswered(const std::string& data, const std::optional<HTTPURLResponse>& response,
                       std::optional<CaptchaError> error);
    void passed(const captcha::CheckAnswer& answer);
    void wrong();
    void retryAfter(const std::string& message);
    void validate(const Value& result);
    void fail(const CaptchaError& error);
    void userClosed();
    void dismiss();
    void cancelRequests();
    // Sends a request of the widget's own; `answered` runs on the main queue, unless the widget has
    // moved on (a newer request, closed) by then.
    void send(URLRequest request, std::function<void(std::string, std::optional<HTTPURLResponse>, std::optional<URLError>)> answered);

    const std::string registerEndpoint_;
    const std::string validateEndpoint_;
    const double timeout_;
    long language_ = 0;
    std::weak_ptr<CaptchaManagerDelegate> delegate_;
    std::shared_ptr<CaptchaTask> task_;
    std::shared_ptr<URLSession> session_;

    std::optional<Value> registration_;
    bool registering_ = false;
    std::function<void(std::optional<CaptchaError>)> registerCompletion_;
    std::shared_ptr<CaptchaView> view_;
    std::shared_ptr<URLSessionDataTask> request_;
    std::uint64_t generation_ = 0;
    std::string messageWithPuzzle_;
    int wrongInARow_ = 0;
    bool finished_ = false;
    Timer pending_;
};

}  // namespace kit
