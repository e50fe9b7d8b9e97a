/*
 * Puts an older, synchronous style of web view on top of the asynchronous page content held in
 * content_. Calls from the app go straight to content_, while the engine's events come back
 * through the overrides and are passed to a weakly held delegate, or dropped when it has gone.
 * Script evaluation waits for its answer by running the main loop, and script dialogs become
 * alerts on the topmost controller. Views must come from create(), because the other methods use
 * content_ without checking it.
 */
#include "platform/web/LegacyWebView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/web/OnceHandler.h"

namespace kit {
namespace {

constexpr double scriptTimeoutSeconds = 5;

// Strings come back without quotes and null as no text; anything else is compact JSON, so 42 gives
// "42" and a list of 1 and 2 gives "[1,2]". The replace handler substitutes invalid UTF-8 where
// dump() would otherwise throw.
std::string asText(const Value& value)
{
    if (value.is_null())
        return "";
    if (value.is_string())
        return value.get<std::string>();
    return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace

std::shared_ptr<LegacyWebView> LegacyWebView::create(const Rect& frame, WebProcessGroup processGroup)
{
    // The constructor is private, so make_shared cannot be used. A shared_ptr has to own the view
    // before an engine event arrives, since self() depends on shared_from_this().
    std::shared_ptr<LegacyWebView> view(new LegacyWebView());
    view->setFrame(frame);
    WebContentSettings settings;
    settings.processGroup = processGroup;
    view->makeContent(settings);
    return view;
}

LegacyWebView::~LegacyWebView()
{
    // content_ is unset if creation stopped before makeContent() completed.
    if (content_)
        content_->stopLoading();
}

std::shared_ptr<LegacyWebView> LegacyWebView::self()
{
    return std::static_pointer_cast<LegacyWebView>(shared_from_this());
}

void LegacyWebView::loadRequest(const URLRequest& request)
{
    content_->loadRequest(request);
}

void LegacyWebView::loadHTMLString(const std::string& html, const kit::URL& baseURL)
{
    content_->loadHTMLString(html, baseURL);
}

void LegacyWebView::stopLoading()
{
    content_->stopLoading();
}

std::string LegacyWebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    struct Answer {
        bool arrived = false;
        std::string text;
    };
    // Shared with the callback rather than kept on the stack: after a timeout the answer may still
    // arrive, and it must then write to live memory.
    auto answer = std::make_shared<Answer>();
    content_->evaluateJavaScript(script, [answer](Result<Value> result) {
        answer->arrived = true;
        if (result)
            answer->text = asText(result.value());
        else
            log::debug("web: the script failed: {}", result.error());
    });
    // Other main-queue work runs during this wait, so delegate calls or another evaluation can
    // happen before this method returns; callers must not assume their state is unchanged. A
    // failed script also sets `arrived`, which ends the wait early with empty text.
    if (!MainQueue::runUntil([answer] { return answer->arrived; }, scriptTimeoutSeconds))
        log::warn("web: no answer from the page's script within {} s; taken as empty", scriptTimeoutSeconds);
    return answer->text;
}

void LegacyWebView::setAllowsInlineMediaPlayback(bool allows)
{
    allowsInlineMediaPlayback_ = allows;
    WebContentSettings settings;
    settings.allowsInlineMediaPlayback = allows;
    content_->applySettings(settings);
}

void LegacyWebView::decideNavigationAction(const WebNavigationAction& action,
                                           std::function<void(WKNavigationActionPolicy)> decision)
{
    auto delegate = delegate_.lock();
    // The delegate answers by return value, so the decision is made before this method returns.
    // Without a delegate the load is allowed.
    const bool load = !delegate || delegate->shouldStartLoadWithRequest(self(), action.request, action.navigationType);
    decision(load ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}

void LegacyWebView::newWindowRequested(const WebNavigationAction& action)
{
    // This view has no windows of its own: the request loads here, through the same decision.
    content_->loadRequest(action.request);
}

void LegacyWebView::loadStarted()
{
    if (auto delegate = delegate_.lock())
        delegate->webViewDidStartLoad(self());
}

void LegacyWebView::loadFinished()
{
    if (auto delegate = delegate_.lock())
        delegate->webViewDidFinishLoad(self());
}

// The unnamed flag tells provisional failures from later ones; this delegate has one callback for
// both, so the difference is dropped.
void LegacyWebView::loadFailed(const URLError& error, bool)
{
    if (auto delegate = delegate_.lock())
        delegate->didFailLoadWithError(self(), error);
}

void LegacyWebView::runScriptDialog(WebScriptDialogKind kind, const std::string& message, const std::string& defaultText,
                                    std::function<void(bool, std::optional<std::string>)> completion)
{
    // With nothing to present on, the dialog is answered as dismissed at once, so that the page's
    // script is not left waiting.
    auto over = Window::topPresentedController();
    if (!over) {
        completion(false, std::nullopt);
        return;
    }
    // Both buttons share this handler. If the alert goes away without either being pressed, the
    // second function answers as dismissed.
    auto answer = onceHandler<bool, std::optional<std::string>>(
        completion, [completion] { completion(false, std::nullopt); }, "a script panel");
    auto alert = AlertController::create(message, std::nullopt, UIAlertControllerStyleAlert);
    if (kind == WebScriptDialogKind::prompt)
        alert->addTextField([&](const std::shared_ptr<TextField>& field) { field->setText(defaultText); });
    // The alert holds its actions, and they hold their handlers; a strong pointer captured below
    // would make a cycle that keeps the alert alive.
    std::weak_ptr<AlertController> weakAlert = alert;
    // A plain alert has nothing to refuse, so it gets only the confirming button.
    if (kind != WebScriptDialogKind::alert)
        alert->addAction(AlertAction::create("取消", UIAlertActionStyleCancel,
                                             [answer](const auto&) { answer(false, std::nullopt); }));
    alert->addAction(AlertAction::create("确定", UIAlertActionStyleDefault, [answer, weakAlert](const auto&) {
        auto shown = weakAlert.lock();
        std::optional<std::string> text;
        // Only a prompt has a text field; for the other kinds the text stays unset.
        if (shown && !shown->textFields().empty())
            text = shown->textFields().back()->text();
        answer(true, std::move(text));
    }));
    over->presentViewController(alert, true);
}

void LegacyWebView::webProcessTerminated(WebProcessTermination reason)
{
    log::warn("web: {}", describe(reason));
    if (auto delegate = delegate_.lock())
        delegate->webViewWebContentProcessDidTerminate(self(), reason);
}

void LegacyWebView::setPageObjects(const ScriptPageObjects& objects)
{
    content_->setPageObjects(objects);
}

void LegacyWebView::pageObjectCalled(std::uint64_t contextSerial, const std::string& object, const std::string& method,
                                     const Value& arguments)
{
    if (auto delegate = delegate_.lock())
        delegate->pageObjectCalled(self(), contextSerial, object, method, arguments);
}

void LegacyWebView::scriptContextCreated(std::shared_ptr<ScriptContext> context)
{
    // Stops an empty context here, so the delegate can use the one it receives without a null
    // check.
    if (!context) {
        log::warn("web: a page script context arrived empty; expected its serial and address; ignored");
        return;
    }
    if (auto delegate = delegate_.lock())
        delegate->didCreateJavaScriptContext(self(), context);
}

}  // namespace kit
