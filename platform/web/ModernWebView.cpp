/*
 * Connects the engine's page content to a configuration, a navigation delegate and a UI delegate.
 * Calls from the app go to content_; engine events arrive through the overrides and go to
 * whichever delegate is still alive, script messages go to the configuration's content controller,
 * and progress goes to observers. Questions that need an answer are wrapped in onceHandler, so a
 * delegate that drops its handler still yields a cancel or a dismissal. create() must build the
 * view, because it makes content_ and then ties the configuration to it.
 */
#include "platform/web/ModernWebView.h"

#include "platform/foundation/Log.h"
#include "platform/web/OnceHandler.h"

namespace kit {

// The default for delegates that don't override this: the navigation goes ahead. An override takes
// over the duty to call the handler.
void ModernWebViewNavigationDelegate::decidePolicyForNavigationAction(
    const std::shared_ptr<ModernWebView>&, const WebNavigationAction&,
    std::function<void(WKNavigationActionPolicy)> decisionHandler)
{
    decisionHandler(WKNavigationActionPolicyAllow);
}

void ModernWebViewNavigationDelegate::decidePolicyForNavigationResponse(
    const std::shared_ptr<ModernWebView>&, const WebNavigationResponse&,
    std::function<void(WKNavigationResponsePolicy)> decisionHandler)
{
    decisionHandler(WKNavigationResponsePolicyAllow);
}

// The three default panels show nothing and answer at once: an alert completes, a confirm says
// false and a prompt returns no text. The page's script can therefore continue.
void ModernWebViewUIDelegate::runJavaScriptAlertPanelWithMessage(const std::shared_ptr<ModernWebView>&,
                                                                 const std::string&, std::function<void()> completionHandler)
{
    completionHandler();
}

void ModernWebViewUIDelegate::runJavaScriptConfirmPanelWithMessage(const std::shared_ptr<ModernWebView>&,
                                                                   const std::string&,
                                                                   std::function<void(bool)> completionHandler)
{
    completionHandler(false);
}

void ModernWebViewUIDelegate::runJavaScriptTextInputPanelWithPrompt(
    const std::shared_ptr<ModernWebView>&, const std::string&, const std::string&,
    std::function<void(std::optional<std::string>)> completionHandler)
{
    completionHandler(std::nullopt);
}

std::shared_ptr<ModernWebView> ModernWebView::create(const Rect& frame, std::shared_ptr<WebViewConfiguration> configuration)
{
    // A null configuration is replaced by a new one, so configuration_ can be used without checks
    // everywhere else.
    std::shared_ptr<ModernWebView> view(
        new ModernWebView(configuration ? std::move(configuration) : WebViewConfiguration::create()));
    view->setFrame(frame);
    view->makeContent(view->settings());
    // Must follow makeContent(), which supplies the content_ being attached.
    view->configuration_->userContentController()->attach(view->content_);
    // The view owns the configuration, and through it the preferences that keep this handler. A
    // strong capture would close that circle and the view would never be destroyed; with a weak
    // one, a change made after the view has gone does nothing.
    view->configuration_->preferences()->setChangeHandler([weak = std::weak_ptr<ModernWebView>(view)] {
        if (auto alive = weak.lock())
            alive->content_->applySettings(alive->settings());
    });
    return view;
}

ModernWebView::ModernWebView(std::shared_ptr<WebViewConfiguration> configuration)
    : configuration_(std::move(configuration))
{
}

ModernWebView::~ModernWebView()
{
    // Guards against a view destroyed before create() reached makeContent().
    if (content_)
        content_->stopLoading();
}

// Builds a full set from the configuration on each call, so applying it after one preference
// changes resends the others with their current values. Inline playback and the process group are
// read here as well, but changing them alone does not trigger the preferences handler.
WebContentSettings ModernWebView::settings() const
{
    WebContentSettings settings;
    settings.javaScriptCanOpenWindowsAutomatically = configuration_->preferences()->javaScriptCanOpenWindowsAutomatically();
    settings.allowFileAccessFromFileURLs = configuration_->preferences()->allowFileAccessFromFileURLs();
    settings.allowsInlineMediaPlayback = configuration_->allowsInlineMediaPlayback();
    settings.processGroup = configuration_->processGroup();
    return settings;
}

std::shared_ptr<ModernWebView> ModernWebView::self()
{
    // Needs an owning shared_ptr, so it cannot be used in the constructor or the destructor.
    return std::static_pointer_cast<ModernWebView>(shared_from_this());
}

void ModernWebView::loadRequest(const URLRequest& request)
{
    content_->loadRequest(request);
}

void ModernWebView::loadHTMLString(const std::string& html, const kit::URL& baseURL)
{
    content_->loadHTMLString(html, baseURL);
}

void ModernWebView::stopLoading()
{
    content_->stopLoading();
}

void ModernWebView::evaluateJavaScript(const std::string& script,
                                       std::function<void(const Value&, std::optional<std::string>)> completion)
{
    content_->evaluateJavaScript(script, [completion = std::move(completion)](Result<Value> result) {
        // The completion is optional, and calling an empty std::function would throw.
        if (!completion)
            return;
        // The error, not the value, tells success from failure: a script that yields null gives a
        // null value with no error, while a failed one gives a null value with an error text.
        if (result)
            completion(result.value(), std::nullopt);
        else
            completion(Value(), result.error());
    });
}

void ModernWebView::setNavigationRefererIsOwnAddress(bool on)
{
    content_->setNavigationRefererIsOwnAddress(on);
}

std::optional<std::string> ModernWebView::customUserAgent() const
{
    auto userAgent = content_->customUserAgent();
    // The content reports an unset agent as empty text; callers get nullopt for it.
    return userAgent.empty() ? std::nullopt : std::optional(userAgent);
}

void ModernWebView::setCustomUserAgent(std::optional<std::string> userAgent)
{
    content_->setCustomUserAgent(userAgent.value_or(""));
}

double ModernWebView::estimatedProgress() const
{
    return content_->estimatedProgress();
}

// What the engine says, handed to the delegates.

void ModernWebView::decideNavigationAction(const WebNavigationAction& action,
                                           std::function<void(WKNavigationActionPolicy)> decision)
{
    auto delegate = navigationDelegate_.lock();
    // A missing delegate allows the load, whereas a delegate that drops its handler cancels it.
    if (!delegate) {
        decision(WKNavigationActionPolicyAllow);
        return;
    }
    // `decision` is copied here because it is needed twice: for the delegate's own answer and for
    // this fallback. The handler may be kept and called after this method has returned.
    auto cancel = [decision] { decision(WKNavigationActionPolicyCancel); };
    delegate->decidePolicyForNavigationAction(self(), action,
                                              onceHandler<WKNavigationActionPolicy>(decision, cancel,
                                                                                    "a navigation decision"));
}

void ModernWebView::decideNavigationResponse(const WebNavigationResponse& response,
                                             std::function<void(WKNavigationResponsePolicy)> decision)
{
    // Same rule as for actions: no delegate allows the response, a dropped handler cancels it.
    auto delegate = navigationDelegate_.lock();
    if (!delegate) {
        decision(WKNavigationResponsePolicyAllow);
        return;
    }
    auto cancel = [decision] { decision(WKNavigationResponsePolicyCancel); };
    delegate->decidePolicyForNavigationResponse(self(), response,
                                                onceHandler<WKNavigationResponsePolicy>(decision, cancel,
                                                                                        "a response decision"));
}

void ModernWebView::newWindowRequested(const WebNavigationAction& action)
{
    // The returned view is ignored and nothing is loaded here, so the request has an effect only
    // if the delegate acts on it, for instance by loading it in this view.
    if (auto delegate = uiDelegate_.lock())
        delegate->createWebViewWithConfiguration(self(), configuration_, action);
}

void ModernWebView::loadStarted()
{
    if (auto delegate = navigationDelegate_.lock())
        delegate->didStartProvisionalNavigation(self());
}

void ModernWebView::loadRedirected()
{
    if (auto delegate = navigationDelegate_.lock())
        delegate->didReceiveServerRedirectForProvisionalNavigation(self());
}

void ModernWebView::loadCommitted()
{
    if (auto delegate = navigationDelegate_.lock())
        delegate->didCommitNavigation(self());
}

void ModernWebView::loadFinished()
{
    if (auto delegate = navigationDelegate_.lock())
        delegate->didFinishNavigation(self());
}

void ModernWebView::loadFailed(const URLError& error, bool provisional)
{
    auto delegate = navigationDelegate_.lock();
    if (!delegate)
        return;
    // Provisional means the load failed before its page was committed; each case has its own
    // callback.
    if (provisional)
        delegate->didFailProvisionalNavigation(self(), error);
    else
        delegate->didFailNavigation(self(), error);
}

void ModernWebView::progressChanged(double progress)
{
    // Goes to the observers rather than a delegate, so progress is reported even when no delegate
    // is set.
    progressObservers_.notify(progress);
}

void ModernWebView::runScriptDialog(WebScriptDialogKind kind, const std::string& message, const std::string& defaultText,
                                    std::function<void(bool, std::optional<std::string>)> completion)
{
    auto delegate = uiDelegate_.lock();
    // A temporary default delegate supplies the standard answers, so the page's script gets a
    // reply even when the app set no UI delegate.
    if (!delegate)
        delegate = std::make_shared<ModernWebViewUIDelegate>();
    // The fallback for all three kinds, used when a delegate drops its handler uncalled.
    auto dismissed = [completion] { completion(false, std::nullopt); };
    switch (kind) {
    case WebScriptDialogKind::alert:
        // An alert has no choice to report, so calling its handler counts as confirmed; only a
        // dropped handler reports false.
        delegate->runJavaScriptAlertPanelWithMessage(
            self(), message,
            onceHandler<>(std::function<void()>([completion] { completion(true, std::nullopt); }), dismissed,
                          "a script alert"));
        return;
    case WebScriptDialogKind::confirm:
        delegate->runJavaScriptConfirmPanelWithMessage(
            self(), message,
            onceHandler<bool>([completion](bool confirmed) { completion(confirmed, std::nullopt); }, dismissed,
                              "a script confirm"));
        return;
    case WebScriptDialogKind::prompt:
        // Whether text is present decides the flag: an empty entry still counts as confirmed,
        // nullopt as cancelled. The two arguments may be evaluated in either order, because an
        // optional that has been moved from still has a value.
        delegate->runJavaScriptTextInputPanelWithPrompt(
            self(), message, defaultText,
            onceHandler<std::optional<std::string>>(
                [completion](std::optional<std::string> text) { completion(text.has_value(), std::move(text)); },
                dismissed, "a script prompt"));
        return;
    }
}

void ModernWebView::scriptMessageReceived(const WebScriptMessage& message)
{
    // Handlers are looked up through the configuration, not the delegates, so messages arrive
    // whether or not a delegate is set.
    configuration_->userContentController()->dispatch(message);
}

void ModernWebView::webProcessTerminated(WebProcessTermination reason)
{
    // Logged before the delegate is looked up, so the loss leaves a trace even with no delegate.
    // Nothing here reloads the page; that is left to the delegate.
    log::warn("web: {}", describe(reason));
    if (auto delegate = navigationDelegate_.lock())
        delegate->webViewWebContentProcessDidTerminate(self(), reason);
}

}  // namespace kit
