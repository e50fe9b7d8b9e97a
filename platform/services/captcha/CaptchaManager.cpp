/*
 * Runs a slide puzzle check: it registers with the captcha server or a custom task, shows a
 * puzzle, sends the slider's position and reports the outcome to a delegate. A registration passes
 * through registered() and useRegistration() and, with a view up, goes on to loadPuzzle(),
 * puzzleArrived() and puzzleDecoded(). An answer goes from submit() to checkAnswered(), then to
 * passed() or, after a shake, to a new puzzle. Registration, puzzle and check requests share one
 * slot, request_, and generation_ tells late answers apart. These answers are brought to the main
 * queue before they touch the manager.
 */
#include "platform/services/captcha/CaptchaManager.h"

#include <fmt/format.h>

#include "platform/foundation/GlobalQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/ui/Window.h"

namespace kit {
namespace {

constexpr int wrongAnswersBeforeResult = 3;
// Long enough for the piece's shake (or the good news) to be seen.
constexpr double shakeSeconds = 0.4;
constexpr double passedSeconds = 0.6;

// A failed connection is reported before any status. With neither a failure nor a response, the
// status in the text is 0.
CaptchaError errorOf(const std::optional<URLError>& failure, const std::optional<HTTPURLResponse>& response)
{
    if (failure)
        return {CaptchaErrorTypeNetwork, "the captcha server could not be reached: " + failure->description, failure->description};
    return {CaptchaErrorTypeServer, fmt::format("the captcha server answered status {}", response ? response->statusCode : 0),
            std::nullopt};
}

URLRequest formRequest(URL address, const std::vector<std::pair<std::string, std::string>>& fields, double timeout)
{
    URLRequest request(std::move(address));
    request.method = "POST";
    request.setValue("application/x-www-form-urlencoded;charset=UTF-8", "Content-Type");
    request.body = formEncode(fields);
    request.timeoutInterval = timeout;
    request.maximumBodyBytes = captcha::maximumAnswerBytes;
    return request;
}

}  // namespace

// The manager has to be owned by a shared_ptr: its callbacks use weak_from_this(), and
// shared_from_this() throws without an owner.
std::shared_ptr<CaptchaManager> CaptchaManager::create(std::string registerEndpoint, std::string validateEndpoint,
                                                       double timeout)
{
    return std::shared_ptr<CaptchaManager>(new CaptchaManager(std::move(registerEndpoint), std::move(validateEndpoint), timeout));
}

// A timeout of zero or less becomes 5.
CaptchaManager::CaptchaManager(std::string registerEndpoint, std::string validateEndpoint, double timeout)
    : registerEndpoint_(std::move(registerEndpoint))
    , validateEndpoint_(std::move(validateEndpoint))
    , timeout_(timeout > 0 ? timeout : 5)
{
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForResource = timeout_;
    configuration.keepsCookies = true;
    session_ = URLSession::create(configuration);
}

CaptchaManager::~CaptchaManager()
{
    pending_.cancel();
    if (view_)
        view_->dismiss(false);
}

std::string CaptchaManager::challenge() const
{
    // Empty until a registration is there.
    return registration_ ? captcha::registrationText(*registration_, "challenge") : std::string();
}

// Registration.

void CaptchaManager::registerCaptcha(std::function<void(std::optional<CaptchaError>)> completion)
{
    // A call made while a registration is under way only replaces the completion; the one it
    // replaces is not called.
    registerCompletion_ = std::move(completion);
    if (registering_)
        return;
    registering_ = true;
    // Put off to a later turn of the main queue, so the completion does not run inside this call.
    // The custom task is looked up only then, so one configured later in the same main-thread turn
    // is still used.
    MainQueue::async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->beginRegistration();
    });
}

void CaptchaManager::configureCustomTask(std::shared_ptr<CaptchaTask> task, std::function<void()> completion)
{
    task_ = std::move(task);
    if (completion)
        completion();
}

void CaptchaManager::beginRegistration()
{
    if (task_) {
        task_->registerChallenge([weak = weak_from_this()](std::optional<CaptchaRegistration> values,
                                                            std::optional<CaptchaError> error) {
            // A task that gives no values passes on an empty object, together with its error if it
            // has one.
            Value registration = Value::object();
            if (values)
                registration = {{"gt", values->gt}, {"challenge", values->challenge}, {"success", values->success}};
            // The task may answer on another thread; the manager is only locked and used once back
            // on the main queue.
            MainQueue::async([weak, registration = std::move(registration), error = std::move(error)]() mutable {
                if (auto self = weak.lock())
                    self->registered(std::move(registration), std::move(error));
            });
        });
        return;
    }
    const auto address = URL::parse(registerEndpoint_);
    if (!address)
        return registered(Value::object(), CaptchaError{CaptchaErrorTypeRegistration,
                                                        "\"" + registerEndpoint_ + "\" is no registration address", std::nullopt});
    URLRequest request(*address);
    request.timeoutInterval = timeout_;
    request.maximumBodyBytes = captcha::maximumAnswerBytes;
    // A plain `this` is enough here and in the other send() callbacks, because send() holds a
    // strong reference while it calls them.
    send(std::move(request), [this](std::string data, std::optional<HTTPURLResponse> response, std::optional<URLError> failure) {
        auto parsed = parseJSON(data);
        if (failure || !response || response->statusCode != 200)
            return registered(Value::object(), errorOf(failure, response));
        if (!parsed || !parsed.value().is_object())
            return registered(Value::object(), CaptchaError{CaptchaErrorTypeServer, "the registration is not a JSON object", std::nullopt});
        registered(std::move(parsed.value()), std::nullopt);
    });
}

void CaptchaManager::registered(Value registration, std::optional<CaptchaError> error)
{
    // The callbacks reached from here may let go of the last outside reference; this one keeps the
    // manager alive until the method returns.
    auto keep = shared_from_this();
    registering_ = false;
    auto told = delegate();
    // Without a delegate an error ends in fail(). With one, the delegate gets both the values and
    // the error, and the registration goes on with whatever values it replies with.
    if (!told) {
        if (error)
            return fail(*error);
        return useRegistration(std::move(registration));
    }
    // Shared and not held by value, so copies of the reply function see the same flag and only the
    // first reply counts.
    auto replied = std::make_shared<bool>(false);
    told->captchaWillUseRegistration(*this, registration, error, [weak = weak_from_this(), replied](Value values) {
        auto self = weak.lock();
        if (!self || std::exchange(*replied, true))
            return;
        self->useRegistration(std::move(values));
    });
}

void CaptchaManager::useRegistration(Value registration)
{
    registration_ = std::move(registration);
    // Taken out before it is called, so a completion that registers again can store a new one
    // without losing it.
    if (auto completion = std::exchange(registerCompletion_, nullptr))
        completion(std::nullopt);
    // A view opened before the registration ended is still showing its waiting message.
    if (view_)
        loadPuzzle(CaptchaTexts::forLanguage(language_).loading, CaptchaView::Tone::plain);
}

// Showing.

void CaptchaManager::startCaptcha(bool animated)
{
    if (view_)
        return;
    auto window = Window::keyWindow();
    if (!window) {
        log::warn("captcha: there is no window to show the check in");
        return;
    }
    const auto texts = CaptchaTexts::forLanguage(language_);
    view_ = CaptchaView::create(texts);
    // The view holds the manager until it is dismissed, so the widget lives while it is shown.
    view_->onSubmit = [self = shared_from_this()](double x) { self->submit(x); };
    // Refreshing does nothing after a pass, while the good news is on view and the widget is about
    // to close.
    view_->onRefresh = [self = shared_from_this()] {
        if (!self->finished_)
            self->loadPuzzle(CaptchaTexts::forLanguage(self->language_).loading, CaptchaView::Tone::plain);
    };
    view_->onClose = [self = shared_from_this()] { self->userClosed(); };
    view_->presentIn(window, animated);
    finished_ = false;
    wrongInARow_ = 0;
    view_->showWaiting(texts.loading);
    // With a registration the puzzle loads now, and with none under way one is started. If one is
    // already running nothing is needed, as useRegistration() loads the puzzle once it finds the
    // view.
    if (registration_)
        loadPuzzle(texts.loading, CaptchaView::Tone::plain);
    else if (!registering_)
        registerCaptcha(nullptr);
}

void CaptchaManager::stopCaptcha()
{
    cancelRequests();
    dismiss();
}

void CaptchaManager::loadPuzzle(const std::string& message, CaptchaView::Tone tone)
{
    if (!view_)
        return;
    // Also the way back after a failed registration: a refresh comes here and starts a new one.
    if (!registration_) {
        if (!registering_)
            registerCaptcha(nullptr);
        return;
    }
    view_->showWaiting(message, tone);
    // Why a new puzzle came stays in view with it; a plain "loading" goes once it is there.
    messageWithPuzzle_ = tone == CaptchaView::Tone::error ? message : "";
    auto address = captcha::siblingAddress(registerEndpoint_, "get-slide");
    // Both values are percent-encoded, so a character such as "&" inside one cannot end its
    // parameter.
    const std::string query = "?gt=" + percentEncode(captcha::registrationText(*registration_, "gt"), URLUnreservedCharactersOnly) +
                              "&challenge=" + percentEncode(challenge(), URLUnreservedCharactersOnly);
    address = address ? URL::parse(address->absoluteString() + query) : std::nullopt;
    if (!address)
        return fail({CaptchaErrorTypeRegistration, "\"" + registerEndpoint_ + "\" is no captcha server address", std::nullopt});
    URLRequest request(*address);
    request.timeoutInterval = timeout_;
    request.maximumBodyBytes = captcha::maximumAnswerBytes;
    send(std::move(request), [this](std::string data, std::optional<HTTPURLResponse> response, std::optional<URLError> failure) {
        if (failure || !response || response->statusCode != 200)
            return fail(errorOf(failure, response));
        puzzleArrived(captcha::parsePuzzle(data));
    });
}

void CaptchaManager::puzzleArrived(Result<captcha::Puzzle> puzzle)
{
    if (!puzzle)
        return fail({CaptchaErrorTypeServer, "the captcha server's puzzle cannot be shown: " + puzzle.error(), std::nullopt});
    // Decoded off the main thread; a request made or cancelled meanwhile leaves these pictures unused.
    GlobalQueue::async([weak = weak_from_this(), generation = generation_, shape = std::move(puzzle).value()]() mutable {
        auto picture = Image::withData(shape.picturePNG);
        auto piece = Image::withData(shape.piecePNG);
        MainQueue::async([weak, generation, shape = std::move(shape), picture = std::move(picture), piece = std::move(piece)] {
            auto self = weak.lock();
            if (self && generation == self->generation_ && self->view_)
                self->puzzleDecoded(shape, picture, piece);
        });
    });
}

void CaptchaManager::puzzleDecoded(const captcha::Puzzle& shape, ImagePtr picture, ImagePtr piece)
{
    // Either picture missing fails the puzzle, as neither is of use alone.
    if (!picture || !piece)
        return fail({CaptchaErrorTypeServer, "the captcha server's puzzle pictures do not decode", std::nullopt});
    view_->showPuzzle(std::move(picture), std::move(piece), {shape.width, shape.height}, shape.pieceY);
    // The error tone fits whatever is shown here, since loadPuzzle() keeps only error messages;
    // otherwise the text is empty.
    view_->showMessage(messageWithPuzzle_, CaptchaView::Tone::error);
    log::info("captcha: a puzzle is up");
}

// Answers.

void CaptchaManager::submit(double x)
{
    // A position is of no use without a registration to send it with, and after a pass no further
    // answer is sent.
    if (!registration_ || finished_)
        return;
    view_->showMessage(CaptchaTexts::forLanguage(language_).checking, CaptchaView::Tone::plain);
    const auto address = captcha::siblingAddress(registerEndpoint_, "check-slide");
    if (!address)
        return fail({CaptchaErrorTypeRegistration, "\"" + registerEndpoint_ + "\" is no captcha server address", std::nullopt});
    // The position is sent with one decimal: 87.26 goes out as "87.3".
    auto request = formRequest(*address,
                               {{"gt", captcha::registrationText(*registration_, "gt")},
                                {"challenge", challenge()},
                                {"x", fmt::format("{:.1f}", x)}},
                               timeout_);
    send(std::move(request), [this](std::string data, std::optional<HTTPURLResponse> response, std::optional<URLError> failure) {
        std::optional<CaptchaError> error;
        if (failure || !response || response->statusCode != 200)
            error = errorOf(failure, response);
        checkAnswered(data, response, std::move(error));
    });
}

void CaptchaManager::checkAnswered(const std::string& data, const std::optional<HTTPURLResponse>& response,
                                   std::optional<CaptchaError> error)
{
    auto answer = captcha::parseCheckAnswer(data);
    // An earlier network or status error is kept. From here on, no error means the answer was
    // parsed, which is what lets the code below call answer.value().
    if (!error && !answer)
        error = CaptchaError{CaptchaErrorTypeServer, "the captcha server's check cannot be read: " + answer.error(), std::nullopt};
    auto go = [weak = weak_from_this(), answer = std::move(answer), error, decided = false](CaptchaDecision decision) mutable {
        auto self = weak.lock();
        // The decision may come long after the question, when the manager or its view is gone, and
        // a repeated call is ignored.
        if (!self || std::exchange(decided, true) || !self->view_)
            return;
        // A failed check is not a wrong answer: it brings a new puzzle too, but leaves the count
        // of wrong answers as it is.
        if (error || decision != CaptchaDecisionContinue)
            return self->retryAfter(CaptchaTexts::forLanguage(self->language_).checkFailed);
        if (answer.value().passed)
            return self->passed(answer.value());
        self->wrong();
    };
    auto keep = shared_from_this();
    // The delegate decides when there is one, though an error leads to a retry even if it says to
    // continue. Without a delegate, an error stops and a readable answer continues.
    if (auto told = delegate())
        told->captchaDidReceiveCheckAnswer(*this, data, response, error, std::move(go));
    else
        go(error ? CaptchaDecisionStop : CaptchaDecisionContinue);
}

void CaptchaManager::passed(const captcha::CheckAnswer& answer)
{
    auto keep = shared_from_this();
    // Set before the delegate is told, so closing the widget from now on does not count as the
    // user giving up, and submit() takes no more answers.
    finished_ = true;
    wrongInARow_ = 0;
    view_->showMessage(CaptchaTexts::forLanguage(language_).passed, CaptchaView::Tone::success);
    const Value result = {{"challenge", challenge()}, {"validate", answer.validate}, {"seccode", answer.seccode}};
    if (auto told = delegate())
        told->captchaDidReceiveResult(*this, "1", result, "the piece is in place");
    validate(result);
    pending_.cancel();
    // Replaces a waiting retry, which would otherwise load a new puzzle over the success message.
    // The view stays up for passedSeconds and then goes.
    pending_ = MainQueue::after(passedSeconds, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->dismiss();
    });
}

void CaptchaManager::wrong()
{
    auto keep = shared_from_this();
    // The first and second wrong answers only bring a new puzzle. The third also reports result
    // "0" and resets the count, so the next report comes after three more.
    if (++wrongInARow_ >= wrongAnswersBeforeResult) {
        wrongInARow_ = 0;
        if (auto told = delegate())
            told->captchaDidReceiveResult(*this, "0", Value::object(), "three wrong answers in a row");
    }
    retryAfter(CaptchaTexts::forLanguage(language_).wrong);
}

// Shakes the piece, says why, and brings a new puzzle once the shake is over.
void CaptchaManager::retryAfter(const std::string& message)
{
    if (!view_)
        return;
    view_->showMessage(message, CaptchaView::Tone::error);
    view_->shakePiece();
    // One timer serves both the retry and the closing after a pass, so setting it drops whatever
    // was waiting.
    pending_.cancel();
    pending_ = MainQueue::after(shakeSeconds, [weak = weak_from_this(), message] {
        if (auto self = weak.lock())
            self->loadPuzzle(message, CaptchaView::Tone::error);
    });
}

void CaptchaManager::validate(const Value& result)
{
    // The outcome of a validation, by the task or by the server, is only logged; the delegate was
    // told of the pass before it began.
    if (task_) {
        task_->validate(result, [](bool passed, std::optional<CaptchaError> error) {
            log::info("captcha: the app's validation {}{}", passed ? "passed" : "did not pass",
                      error ? ": " + error->description : "");
        });
        return;
    }
    const auto address = URL::parse(validateEndpoint_);
    if (!address) {
        log::warn("captcha: \"{}\" is no validation address; the result is not validated", validateEndpoint_);
        return;
    }
    // Each value is read as a string, so the result must hold nothing but strings.
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& [key, value] : result.items())
        fields.emplace_back(key, value.get<std::string>());
    // Not through send(): the widget may close before the validation ends.
    session_->dataTask(formRequest(*address, fields, timeout_),
                       [](std::string data, std::optional<HTTPURLResponse> response, std::optional<URLError> failure) {
                           const auto answer = parseJSON(data);
                           // Passes only with status 200 and a JSON object whose "status" is
                           // "success"; a missing field reads as empty and does not pass.
                           const bool passed = !failure && response && response->statusCode == 200 && answer &&
                                               answer.value().is_object() && answer.value().value("status", "") == "success";
                           log::info("captcha: the server's validation {}", passed ? "passed" : "did not pass");
                       })
        ->resume();
}

void CaptchaManager::fail(const CaptchaError& error)
{
    auto keep = shared_from_this();
    log::warn("captcha: {}", error.description);
    // The view stays up with the error, so the user can still refresh or close it.
    if (view_) {
        view_->showWaiting(CaptchaTexts::forLanguage(language_).loadFailed, CaptchaView::Tone::error);
    }
    // Taken out first, so the completion runs once and may start another registration.
    if (auto completion = std::exchange(registerCompletion_, nullptr))
        completion(error);
    if (auto told = delegate())
        told->captchaDidFail(*this, error);
}

// Closing.

void CaptchaManager::userClosed()
{
    // dismiss() clears the view's callbacks and with them their references to the manager; this
    // one lasts until the delegate has been told.
    auto keep = shared_from_this();
    // Read before anything is torn down: closing after a pass is not reported as the user closing
    // the check.
    const bool ended = finished_;
    cancelRequests();
    dismiss();
    if (ended)
        return;
    if (auto told = delegate())
        told->captchaUserDidClose(*this);
}

void CaptchaManager::cancelRequests()
{
    // Cancelling alone is not enough, as an answer may already be waiting on the main queue. The
    // new number makes send() and the picture decoding drop it.
    ++generation_;
    pending_.cancel();
    if (auto request = std::exchange(request_, nullptr))
        request->cancel();
    // After a pass the task may be busy with the validation, so it is left to finish.
    if (task_ && !finished_)
        task_->cancel();
}

void CaptchaManager::dismiss()
{
    pending_.cancel();
    // Cleared first, so a call that comes back here during the dismissal finds no view and
    // returns.
    auto view = std::exchange(view_, nullptr);
    if (!view)
        return;
    // Lets go of the manager the view held.
    view->onSubmit = nullptr;
    view->onRefresh = nullptr;
    view->onClose = nullptr;
    view->dismiss(true);
}

void CaptchaManager::send(URLRequest request,
                          std::function<void(std::string, std::optional<HTTPURLResponse>, std::optional<URLError>)> answered)
{
    // One request at a time: a new one takes the place of the one before.
    if (request_)
        request_->cancel();
    // Each request remembers its number. If request 4 is followed by request 5, a late answer to 4
    // finds generation_ at 5 and is dropped.
    const std::uint64_t generation = ++generation_;
    request_ = session_->dataTask(std::move(request), [weak = weak_from_this(), generation, answered = std::move(answered)](
                                                          std::string data, std::optional<HTTPURLResponse> response,
                                                          std::optional<URLError> failure) mutable {
        MainQueue::async([weak, generation, answered = std::move(answered), data = std::move(data),
                          response = std::move(response), failure = std::move(failure)]() mutable {
            auto self = weak.lock();
            if (!self || generation != self->generation_)
                return;
            // Cleared before the answer is handled, because the handler may call send() again, as
            // a registration leading to a puzzle does; clearing afterwards would drop the new
            // request.
            self->request_.reset();
            answered(std::move(data), std::move(response), std::move(failure));
        });
    });
    request_->resume();
}

}  // namespace kit
