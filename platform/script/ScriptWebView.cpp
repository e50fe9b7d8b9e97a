#include "platform/script/ScriptWebView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/URLRequest.h"

namespace kit {
namespace {

// One hook for the whole process, returned by reference so that setContextHook() can replace it.
// Callbacks look it up afresh each time, but the page objects a legacy view already has stay until
// its messaging name changes.
std::shared_ptr<ScriptWebViewContextHook>& installedHook()
{
    static std::shared_ptr<ScriptWebViewContextHook> hook;
    return hook;
}

std::string replaceAll(std::string text, char from, char to)
{
    for (auto& c : text)
        if (c == from)
            c = to;
    return text;
}

// Defines window[name].postMessage in every document, forwarding the text to the handler of that name.
std::string messagingScript(const std::string& name)
{
    // Written as JSON, the name is a complete script string literal, so a quote or backslash in it
    // cannot end the literal early.
    const std::string quoted = toJSON(Value(name));
    return "(function () {\n"
           "  var name = " + quoted + ";\n"
           "  window[name] = { postMessage: function (data) { window.webkit.messageHandlers[name].postMessage(String(data)); } };\n"
           "})();";
}

}  // namespace

std::shared_ptr<ScriptWebView> ScriptWebView::create(bool modern)
{
    std::shared_ptr<ScriptWebView> view(new ScriptWebView);
    view->initWithFrame({});
    if (modern) {
        // The app's own pages run apart from the game pages' process.
        auto configuration = WebViewConfiguration::create();
        configuration->setProcessGroup(WebProcessGroup::appPages);
        view->modern_ = ModernWebView::create({}, configuration);
        view->modern_->setNavigationDelegate(std::static_pointer_cast<ModernWebViewNavigationDelegate>(view));
        view->addSubview(view->modern_);
    } else {
        view->legacy_ = LegacyWebView::create({}, WebProcessGroup::appPages);
        view->legacy_->setDelegate(std::static_pointer_cast<LegacyWebViewDelegate>(view));
        if (const auto& hook = installedHook())
            view->legacy_->setPageObjects(hook->pageObjects(view->bindingName()));
        view->addSubview(view->legacy_);
    }
    return view;
}

void ScriptWebView::setContextHook(std::shared_ptr<ScriptWebViewContextHook> hook)
{
    installedHook() = std::move(hook);
}

std::shared_ptr<ScriptWebView> ScriptWebView::self()
{
    return std::static_pointer_cast<ScriptWebView>(shared_from_this());
}

std::string ScriptWebView::bindingName() const
{
    return messaginEnableName_.empty() ? defaultMessagingName : messaginEnableName_;
}

void ScriptWebView::setSource(const Source& source)
{
    // Each redraw sets the source again. Returning on an equal one keeps the page, with its scroll
    // position and script state, instead of reloading it.
    if (source_ == source)
        return;
    source_ = source;
    load();
}

void ScriptWebView::load()
{
    // Relies on setSource() having filled source_. When both html and uri are given, html wins.
    if (source_->html) {
        const auto base = URL::parse(source_->baseUrl.empty() ? "about:blank" : source_->baseUrl);
        if (!base)
            log::warn("WebView: the base address \"{}\" is not an absolute address; about:blank is used", source_->baseUrl);
        const auto baseURL = base ? *base : *URL::parse("about:blank");
        legacy_ ? legacy_->loadHTMLString(*source_->html, baseURL) : modern_->loadHTMLString(*source_->html, baseURL);
        return;
    }
    const auto address = URL::parse(source_->uri);
    if (!address) {
        log::warn("WebView: source.uri must be an absolute address, got \"{}\"; nothing is loaded", source_->uri);
        return;
    }
    legacy_ ? legacy_->loadRequest(URLRequest(*address)) : modern_->loadRequest(URLRequest(*address));
}

void ScriptWebView::setMessagingEnabled(bool enabled)
{
    if (messagingEnabled_ == enabled)
        return;
    messagingEnabled_ = enabled;
    updateMessaging();
}

void ScriptWebView::setMessaginEnableName(std::string name)
{
    if (messaginEnableName_ == name)
        return;
    messaginEnableName_ = std::move(name);
    // The documents loaded from now on find the object under the new name.
    if (legacy_)
        if (const auto& hook = installedHook())
            legacy_->setPageObjects(hook->pageObjects(bindingName()));
    updateMessaging();
}

// A modern page reaches the bundle through a handler and a global of the messaging name, there while
// messaging is on and the view is in a superview.
void ScriptWebView::updateMessaging()
{
    if (!modern_)
        return;
    // An empty name stands for no messaging. With the name "app", messaging on and a superview,
    // wanted is "app"; once the view leaves its superview it is empty, and the handler is taken
    // away. Comparing with registeredName_ lets every setter call this freely without registering
    // twice.
    const std::string wanted = messagingEnabled_ && superview() ? bindingName() : std::string();
    if (wanted == registeredName_)
        return;
    auto controller = modern_->configuration()->userContentController();
    if (!registeredName_.empty()) {
        controller->removeScriptMessageHandlerForName(registeredName_);
        // Clears the whole list, so a user script added to this controller by other code would be
        // lost as well.
        controller->removeAllUserScripts();
    }
    registeredName_ = wanted;
    if (wanted.empty())
        return;
    controller->addScriptMessageHandler(std::static_pointer_cast<ScriptMessageHandler>(self()), wanted);
    // Injected at document start, so the global exists before the page's own scripts run. A
    // document already loaded does not gain it.
    controller->addUserScript({messagingScript(wanted), UserScriptInjectionTime::atDocumentStart, true});
}

void ScriptWebView::didMoveToSuperview()
{
    updateMessaging();
}

void ScriptWebView::layoutSubviews()
{
    View::layoutSubviews();
    if (legacy_)
        legacy_->setFrame(bounds());
    if (modern_)
        modern_->setFrame(bounds());
}

// Never waits for the page: a wait would run the main loop, and the messages delivered meanwhile would
// overtake the one waiting.
const WebViewBase& ScriptWebView::page() const
{
    return legacy_ ? static_cast<const WebViewBase&>(*legacy_) : static_cast<const WebViewBase&>(*modern_);
}

void ScriptWebView::goBack()
{
    page().content()->goBack();
}

void ScriptWebView::goForward()
{
    page().content()->goForward();
}

void ScriptWebView::stopLoading()
{
    page().content()->stopLoading();
}

void ScriptWebView::evaluate(const std::string& script)
{
    page().content()->evaluateJavaScript(script, [](const Result<Value>&) {});
}

void ScriptWebView::postMessage(const std::string& message)
{
    // The JSON text doubles as a script object: the message hi becomes new MessageEvent('message',
    // {"data":"hi"}), and quotes or line breaks in it arrive escaped.
    evaluate("window.dispatchEvent(new MessageEvent('message', " + toJSON(Value{{"data", message}}) + "));");
}

Value ScriptWebView::pageFields() const
{
    const WebViewBase& shown = page();
    const auto address = shown.url();
    return {{"url", address ? address->absoluteString() : std::string()},
            {"loading", shown.isLoading()},
            {"title", shown.title().value_or("")},
            {"canGoBack", shown.canGoBack()},
            {"canGoForward", shown.canGoForward()}};
}

void ScriptWebView::sendMessageEvent(std::string data)
{
    if (!onMessage_)
        return;
    Value event = pageFields();
    event["data"] = std::move(data);
    onMessage_(std::move(event));
}

void ScriptWebView::loading(const std::string& what, const URLError* error)
{
    if (!onLoading_)
        return;
    Value event = pageFields();
    // What the load came to, whatever the engine's own flag says yet (a legacy page's lags behind).
    event["loading"] = what == "start";
    if (error) {
        event["domain"] = error->domain;
        event["code"] = error->code;
        event["description"] = error->description;
    }
    onLoading_(what, std::move(event));
}

// Legacy pages' messages.

std::string ScriptWebView::escapedMessage(const std::string& message)
{
    // Escapes all but unreserved characters, so "a+b&c" becomes "a%2Bb%26c". A bare # would end
    // the query, and a bare + would be read as a space.
    return percentEncode(message, URLUnreservedCharactersOnly);
}

void ScriptWebView::webPostMessage(std::string message)
{
    message_ = std::move(message);
    messagePending_ = false;
    processQueue();
}

void ScriptWebView::messageReceived()
{
    messagePending_ = false;
    processQueue();
}

void ScriptWebView::processQueue()
{
    if (!legacy_ || !messagingEnabled_ || message_.empty() || messagePending_)
        return;
    messagePending_ = true;
    // With the name "app", the message "hi there" gives the messaging scheme followed by
    // "://app?hi%20there".
    const std::string address = std::string(messagingScheme) + "://" + bindingName() + "?" + escapedMessage(message_);
    const auto url = URL::parse(address);
    if (!url) {
        log::warn("WebView: the messaging name \"{}\" cannot form an address; the message is dropped", bindingName());
        return;
    }
    legacy_->loadRequest(URLRequest(*url));
}

bool ScriptWebView::shouldStartLoadWithRequest(const std::shared_ptr<LegacyWebView>&, const URLRequest& request,
                                               UIWebViewNavigationType)
{
    const auto& url = request.url;
    // Ordinary addresses load as usual. Under the messaging scheme every path returns false, so
    // the page stays where it is and the address serves only to carry text.
    if (url.scheme() != messagingScheme)
        return true;
    if (url.host() != bindingName())
        return false;
    // Plus signs become spaces before decoding, so an escaped plus survives: "a+b%2Bc" gives "a
    // b+c". The other order would give "a b c".
    auto text = percentDecode(replaceAll(url.query().value_or(""), '+', ' '));
    if (!text) {
        log::warn("WebView: a page message that is not percent-encoded UTF-8 arrived; dropped");
        return false;
    }
    // Delivered after the engine has its answer, so the page's script never runs inside the decision.
    MainQueue::async([weak = weak_from_this(), text = std::move(*text)]() mutable {
        // The view may have gone while the task waited in the queue.
        auto view = std::static_pointer_cast<ScriptWebView>(weak.lock());
        if (!view || !view->legacy_)
            return;
        // The page is told before the bundle, so an answer posted from the bundle's handler is
        // evaluated after this acknowledgement.
        view->evaluate("window." + view->bindingName() + ".messageReceived();");
        view->sendMessageEvent(std::move(text));
    });
    return false;
}

void ScriptWebView::didCreateJavaScriptContext(const std::shared_ptr<LegacyWebView>&,
                                               const std::shared_ptr<ScriptContext>& context)
{
    // Kept even when no hook is installed, so that pageObjectCalled() can tell which document a
    // call belongs to.
    contextSerial_ = context->serial();
    if (const auto& hook = installedHook())
        hook->didCreateJavaScriptContext(self(), context);
}

void ScriptWebView::pageObjectCalled(const std::shared_ptr<LegacyWebView>&, std::uint64_t contextSerial,
                                     const std::string& object, const std::string& method, const Value& arguments)
{
    // If document 7 has been replaced by document 8, a late call still carrying 7 is dropped and
    // does not act on the new page.
    if (contextSerial != contextSerial_) {
        log::info("WebView: {}.{} came from a document that is gone; ignored", object, method);
        return;
    }
    if (const auto& hook = installedHook())
        hook->pageObjectCalled(self(), method, arguments);
}

// Modern pages' messages.

void ScriptWebView::didReceiveScriptMessage(const WebScriptMessage& message)
{
    // Drops a message sent under a name that has since been changed or unregistered.
    if (message.name != registeredName_)
        return;
    // A text body passes unchanged; another type is turned into its JSON text, so the bundle gets
    // data as text from both engines.
    sendMessageEvent(message.body.is_string() ? message.body.get<std::string>() : toJSON(message.body));
}

}  // namespace kit
