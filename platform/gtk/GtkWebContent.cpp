#include "platform/gtk/GtkWebContent.h"

#include <fmt/format.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Unique.h"
#include "platform/gtk/GRef.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/gtk/PageMessages.h"
#include "platform/gtk/WebKitConversions.h"
#include "platform/gtk/extension/PageObjectsMessage.h"
#include "platform/gtk/extension/ScriptContextMessage.h"
#include "platform/gtk/extension/Site.h"
#include "platform/gtk/scripts/message-guard.js.h"
#include "platform/web/OnceHandler.h"
#include "platform/web/PageText.h"
#include "platform/web/UserGesture.h"

namespace kit::gtk {
namespace {

using ErrorRef = Unique<GError, g_error_free>;

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A policy decision WebKit waits for. Answered once: by the client's handler, or with "ignore" when
// the handler is dropped uncalled or the page goes away first.
class PendingDecision {
public:
    explicit PendingDecision(WebKitPolicyDecision* decision) : decision_(GRef<WebKitPolicyDecision>::retain(decision)) {}
    ~PendingDecision() { answer(false); }
    PendingDecision(const PendingDecision&) = delete;
    PendingDecision& operator=(const PendingDecision&) = delete;

    void answer(bool use)
    {
        auto decision = std::move(decision_);
        if (!decision)
            return;
        if (use)
            webkit_policy_decision_use(decision.get());
        else
            webkit_policy_decision_ignore(decision.get());
    }
    bool answered() const { return !decision_; }

private:
    GRef<WebKitPolicyDecision> decision_;
};

// A page script's alert, confirm or prompt that the page waits on. Closed once, with the answer given
// or, when there is none, as dismissed.
class PendingDialog {
public:
    explicit PendingDialog(WebKitScriptDialog* dialog) : dialog_(webkit_script_dialog_ref(dialog)) {}
    ~PendingDialog() { close(false, std::nullopt); }
    PendingDialog(const PendingDialog&) = delete;
    PendingDialog& operator=(const PendingDialog&) = delete;

    void close(bool accepted, const std::optional<std::string>& text)
    {
        WebKitScriptDialog* dialog = std::exchange(dialog_, nullptr);
        if (!dialog)
            return;
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, accepted);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            if (accepted && text)
                webkit_script_dialog_prompt_set_text(dialog, text->c_str());
            break;
        default:
            break;
        }
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    }
    bool closed() const { return dialog_ == nullptr; }

private:
    WebKitScriptDialog* dialog_;
};

struct Evaluation {
    std::function<void(Result<Value>)> completion;
};

// What a page's script messages may cost the main thread: so many a second, the rest dropped before
// any work is done on them, counted, and reported once their second is over.
constexpr std::size_t scriptMessagesPerSecond = 20000;
constexpr std::size_t largestScriptMessage = 1024 * 1024;

class MessageAllowance {
public:
    MessageAllowance() = default;
    ~MessageAllowance() { report_.cancel(); }
    MessageAllowance(const MessageAllowance&) = delete;
    MessageAllowance& operator=(const MessageAllowance&) = delete;

    bool admit()
    {
        const gint64 now = g_get_monotonic_time();
        if (now - windowStart_ >= G_USEC_PER_SEC) {
            windowStart_ = now;
            used_ = 0;
        }
        if (used_ < scriptMessagesPerSecond) {
            ++used_;
            return true;
        }
        if (dropped_++ == 0)
            report_ = MainQueue::after(static_cast<double>(windowStart_ + G_USEC_PER_SEC - now) / G_USEC_PER_SEC, [this] {
                log::warn("[page] {} script messages to the app were dropped: the page sent more than {} a second",
                          std::exchange(dropped_, 0), scriptMessagesPerSecond);
            });
        return false;
    }

private:
    gint64 windowStart_ = 0;
    std::size_t used_ = 0;
    std::uint64_t dropped_ = 0;
    Timer report_;
};

WebProcessTermination terminationFrom(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return WebProcessTermination::crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return WebProcessTermination::exceededMemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return WebProcessTermination::terminatedByApp;
    }
    return WebProcessTermination::crashed;
}

}  // namespace

struct GtkWebContent::State : std::enable_shared_from_this<State> {
    std::weak_ptr<WebContentClient> client;
    std::shared_ptr<GtkHostWindow> host;
    GRef<WebKitWebView> view;
    GRef<WebKitUserContentManager> userContent;
    GRef<WebKitSettings> settings;
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    std::set<std::string> developmentHosts;
    std::map<std::string, gulong> messageHandlers;
    MessageAllowance scriptMessages;
    std::string userAgent;
    // What every web process the page runs in is given (see PageStateFormat), and the script that
    // gives it there.
    Unique<GVariant, g_variant_unref> pageObjects;
    bool navigationReferer = false;
    Unique<WebKitUserScript, webkit_user_script_unref> stateScript;
    // Keeps a page's script messages to its share before they leave the page (see updateGuardScript).
    Unique<WebKitUserScript, webkit_user_script_unref> guardScript;

    // The load under way: whether it has committed, failed, or run out of time.
    bool committed = false;
    bool failed = false;
    bool timedOut = false;
    Timer timeout;
    // The address the time-out watches; other navigations are not timed.
    std::string timeoutAddress;
    std::optional<URLRequest> lastRequest;
    // Development hosts whose certificate was accepted for this load; each is retried once.
    std::set<std::string> certificateRetries;

    std::vector<std::shared_ptr<PendingDecision>> decisions;
    std::vector<std::shared_ptr<PendingDialog>> dialogs;
    // WebKit must not see a dialog closed while it is still emitting script-dialog.
    int dialogSignalDepth = 0;
    bool closed = false;
    // The web process ended while no load was under way (a spare page's, typically).
    bool webProcessEnded = false;

    // Every live page, for new web processes. Main thread. Never destroyed: a page the engine keeps (its
    // spare) goes only when the engine does, at exit, after other statics.
    static std::set<State*>& livePages()
    {
        static auto* pages = new std::set<State*>();
        return *pages;
    }
    State() { livePages().insert(this); }
    ~State()
    {
        livePages().erase(this);
        close();
    }
    // The page's objects and "Referer" setting (PageStateFormat), floating.
    GVariant* pageState() const;

    void connectSignals();
    void startLoad(const URLRequest& request);
    void close();
    void finishDialog(const std::shared_ptr<PendingDialog>& dialog, bool accepted, std::optional<std::string> text);

    std::shared_ptr<PendingDecision> keep(WebKitPolicyDecision* decision)
    {
        std::erase_if(decisions, [](const auto& pending) { return pending->answered(); });
        return decisions.emplace_back(std::make_shared<PendingDecision>(decision));
    }

    // Signal handlers. Each keeps the state alive while it runs, since the client may let go of the
    // content from inside a callback.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data);
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, char* failingURI, GError* error, gpointer data);
    static gboolean loadFailedWithTLSErrors(WebKitWebView* view, char* failingURI, GTlsCertificate* certificate,
                                            GTlsCertificateFlags errors, gpointer data);
    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data);
    static GtkWidget* create(WebKitWebView*, WebKitNavigationAction* action, gpointer data);
    void requestNewWindow(WebContentClient& client, WebKitNavigationAction* action);
    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data);
    static void progressNotified(WebKitWebView* view, GParamSpec*, gpointer data);
    static void titleNotified(WebKitWebView*, GParamSpec*, gpointer data);
    static gboolean userMessageReceived(WebKitWebView*, WebKitUserMessage* message, gpointer data);
    static gboolean pageLogReceived(GVariant* parameters);
    static gboolean pageObjectCalled(State& self, GVariant* parameters);
    void updateStateScript();
    void updateGuardScript();
    void addOwnScripts();
};

void GtkWebContent::State::connectSignals()
{
    auto* webView = view.get();
    g_signal_connect(webView, "decide-policy", G_CALLBACK(decidePolicy), this);
    g_signal_connect(webView, "load-changed", G_CALLBACK(loadChanged), this);
    g_signal_connect(webView, "load-failed", G_CALLBACK(loadFailed), this);
    g_signal_connect(webView, "load-failed-with-tls-errors", G_CALLBACK(loadFailedWithTLSErrors), this);
    g_signal_connect(webView, "script-dialog", G_CALLBACK(scriptDialog), this);
    g_signal_connect(webView, "create", G_CALLBACK(create), this);
    g_signal_connect(webView, "web-process-terminated", G_CALLBACK(processTerminated), this);
    g_signal_connect(webView, "notify::estimated-load-progress", G_CALLBACK(progressNotified), this);
    g_signal_connect(webView, "notify::title", G_CALLBACK(titleNotified), this);
    g_signal_connect(webView, "user-message-received", G_CALLBACK(userMessageReceived), this);
}

void GtkWebContent::State::startLoad(const URLRequest& request)
{
    const auto address = request.url.absoluteString();
    auto uriRequest = GRef<WebKitURIRequest>::adopt(webkit_uri_request_new(address.c_str()));
    // Header fields set here reach the server as given, Referer included: WebKit only adds its own
    // Referer when the request has none.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest.get())) {
        for (const auto& [name, value] : request.headers.fields())
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        if (request.cachePolicy == NSURLRequestReloadIgnoringLocalCacheData) {
            if (!request.headers.valueForHTTPHeaderField("Cache-Control"))
                soup_message_headers_replace(headers, "Cache-Control", "no-cache");
            if (!request.headers.valueForHTTPHeaderField("Pragma"))
                soup_message_headers_replace(headers, "Pragma", "no-cache");
        }
    }
    if (request.method != "GET" || !request.body.empty())
        log::warn("web: WebKitGTK loads pages with GET only; {} {} is loaded with GET and without its body",
                  request.method, request.url.forLog());

    committed = false;
    failed = false;
    timedOut = false;
    timeout.cancel();
    // As WebKit writes it, the way its navigations and page addresses will name it.
    timeoutAddress = webkit_uri_request_get_uri(uriRequest.get());
    if (request.timeoutInterval > 0 && std::isfinite(request.timeoutInterval)) {
        // WebKit has no time-out of its own for a page: one that has not committed in time is stopped
        // and reported as timed out.
        timeout = MainQueue::after(request.timeoutInterval, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self || self->closed || self->committed || !webkit_web_view_is_loading(self->view.get()))
                return;
            self->timedOut = true;
            webkit_web_view_stop_loading(self->view.get());
        });
    }
    webkit_web_view_load_request(view.get(), uriRequest.get());
}

void GtkWebContent::State::close()
{
    if (closed)
        return;
    closed = true;
    timeout.cancel();
    g_cancellable_cancel(cancellable.get());
    if (!view)
        return;
    g_signal_handlers_disconnect_by_data(view.get(), this);
    for (const auto& [name, handler] : messageHandlers) {
        g_signal_handler_disconnect(userContent.get(), handler);
        webkit_user_content_manager_unregister_script_message_handler(userContent.get(), name.c_str(), nullptr);
    }
    messageHandlers.clear();
    for (const auto& decision : decisions)
        decision->answer(false);
    decisions.clear();
    webkit_web_view_stop_loading(view.get());
    if (host)
        host->remove(GTK_WIDGET(view.get()));
    if (dialogSignalDepth > 0) {
        // WebKit is inside its script-dialog emission for this page: the dialogs close, and the page
        // goes, once it has returned.
        MainQueue::async([dialogs = std::move(dialogs), view = std::move(view)]() mutable {
            for (const auto& dialog : dialogs)
                dialog->close(false, std::nullopt);
            dialogs.clear();
        });
        return;
    }
    for (const auto& dialog : dialogs)
        dialog->close(false, std::nullopt);
    dialogs.clear();
}

void GtkWebContent::State::finishDialog(const std::shared_ptr<PendingDialog>& dialog, bool accepted,
                                        std::optional<std::string> text)
{
    if (dialogSignalDepth > 0) {
        MainQueue::async([dialog, accepted, text = std::move(text)] { dialog->close(accepted, text); });
        return;
    }
    dialog->close(accepted, text);
}

gboolean GtkWebContent::State::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                            gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    auto client = self->client.lock();
    if (!client) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        auto made = navigationActionFrom(action, false);
        auto pending = self->keep(decision);
        // A refused navigation never starts, so its time-out has nothing to watch.
        const auto answer = [pending, weak = self->weak_from_this(), address = made.request.url.absoluteString()](bool use) {
            pending->answer(use);
            if (auto alive = weak.lock(); alive && !use && alive->timeoutAddress == address)
                alive->timeout.cancel();
        };
        made.userGesture = webkit_navigation_action_is_user_gesture(action);
        const UserGestureScope gesture(made.userGesture);
        client->decideNavigationAction(
            made, onceHandler<WKNavigationActionPolicy>(
                      [answer](WKNavigationActionPolicy policy) { answer(policy == WKNavigationActionPolicyAllow); },
                      [answer] { answer(false); }, "a navigation decision"));
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        // No new view is ever made: the request is handed to the client instead.
        webkit_policy_decision_ignore(decision);
        self->requestNewWindow(*client,
                               webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
        const auto url = urlFromEngine(webkit_uri_response_get_uri(response));
        if (!url)
            return FALSE;
        const char* mimeType = webkit_uri_response_get_mime_type(response);
        WebNavigationResponse made{*url, static_cast<long>(webkit_uri_response_get_status_code(response)),
                                   mimeType ? mimeType : "",
                                   static_cast<bool>(webkit_response_policy_decision_is_main_frame_main_resource(responseDecision))};
        const bool canShow = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
        auto pending = self->keep(decision);
        client->decideNavigationResponse(
            made, onceHandler<WKNavigationResponsePolicy>(
                      [pending, canShow, address = url->forLog(), type = made.mimeType](WKNavigationResponsePolicy policy) {
                          bool use = policy == WKNavigationResponsePolicyAllow;
                          // There are no downloads: what cannot be shown is not loaded.
                          if (use && !canShow) {
                              log::warn("web: {} is {}, which the engine cannot show; not loaded", address, type);
                              use = false;
                          }
                          pending->answer(use);
                      },
                      [pending] { pending->answer(false); }, "a response decision"));
        return TRUE;
    }
    }
    return FALSE;
}

void GtkWebContent::State::loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    auto client = self->client.lock();
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        self->committed = false;
        self->failed = false;
        // The page started a navigation of its own in place of the timed one.
        if (const char* uri = webkit_web_view_get_uri(self->view.get()); !uri || self->timeoutAddress != uri)
            self->timeout.cancel();
        if (client)
            client->loadStarted();
        return;
    case WEBKIT_LOAD_REDIRECTED:
        if (client)
            client->loadRedirected();
        return;
    case WEBKIT_LOAD_COMMITTED:
        self->committed = true;
        self->timeout.cancel();
        if (client)
            client->loadCommitted();
        return;
    case WEBKIT_LOAD_FINISHED: {
        // WebKit ends a failed load with "finished" too; the client has heard of the failure already.
        const bool failed = std::exchange(self->failed, false);
        self->timedOut = false;
        self->timeout.cancel();
        if (client && !failed)
            client->loadFinished();
        return;
    }
    }
}

gboolean GtkWebContent::State::loadFailed(WebKitWebView*, WebKitLoadEvent, char* failingURI, GError* error, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    self->failed = true;
    self->timeout.cancel();
    URLError mapped = urlErrorFromWebKit(error);
    if (self->timedOut && mapped.code == NSURLErrorCancelled) {
        mapped = URLError::withCode(NSURLErrorTimedOut);
        self->timedOut = false;
    }
    log::debug("web: loading {} failed: {} {} ({})", addressForLog(failingURI), mapped.domain, mapped.code,
               mapped.description);
    if (auto client = self->client.lock())
        client->loadFailed(mapped, !self->committed);
    // Handled: WebKit would otherwise show its own error page, which is a load of its own.
    return TRUE;
}

gboolean GtkWebContent::State::loadFailedWithTLSErrors(WebKitWebView* view, char* failingURI, GTlsCertificate* certificate,
                                                       GTlsCertificateFlags errors, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    self->failed = true;
    self->timeout.cancel();
    const auto url = urlFromEngine(failingURI);
    const std::string host = url ? lowercased(url->host()) : std::string();
    if (!host.empty() && self->developmentHosts.count(host) && self->certificateRetries.insert(host).second) {
        log::warn("web: accepting the certificate of the development host {} (TLS errors {:#x}) and loading again", host,
                  static_cast<unsigned>(errors));
        webkit_network_session_allow_tls_certificate_for_host(webkit_web_view_get_network_session(view), certificate,
                                                              host.c_str());
        // Loaded again once WebKit has finished with the failed load.
        MainQueue::async([weak = self->weak_from_this(), address = std::string(failingURI)] {
            auto alive = weak.lock();
            if (!alive || alive->closed)
                return;
            if (alive->lastRequest && alive->lastRequest->url.absoluteString() == address)
                alive->startLoad(*alive->lastRequest);
            else
                webkit_web_view_load_uri(alive->view.get(), address.c_str());
        });
        return TRUE;
    }
    URLError error = URLError::withCode(NSURLErrorServerCertificateUntrusted);
    log::warn("web: the certificate of {} was not accepted (TLS errors {:#x})", addressForLog(failingURI),
              static_cast<unsigned>(errors));
    if (auto client = self->client.lock())
        client->loadFailed(error, !self->committed);
    return TRUE;
}

gboolean GtkWebContent::State::scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    WebScriptDialogKind kind;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        kind = WebScriptDialogKind::alert;
        break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        kind = WebScriptDialogKind::confirm;
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        kind = WebScriptDialogKind::prompt;
        break;
    default:
        // "Leave this page?": the phone never asks; the page is left.
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return TRUE;
    }
    auto client = self->client.lock();
    if (!client)
        return TRUE;
    const char* message = webkit_script_dialog_get_message(dialog);
    const char* defaultText = kind == WebScriptDialogKind::prompt ? webkit_script_dialog_prompt_get_default_text(dialog) : nullptr;
    std::erase_if(self->dialogs, [](const auto& pending) { return pending->closed(); });
    auto pending = self->dialogs.emplace_back(std::make_shared<PendingDialog>(dialog));
    const auto finish = [weak = self->weak_from_this(), pending](bool accepted, std::optional<std::string> text) {
        if (auto alive = weak.lock())
            alive->finishDialog(pending, accepted, std::move(text));
        else
            pending->close(accepted, text);
    };
    ++self->dialogSignalDepth;
    client->runScriptDialog(kind, pageTextForDialog(message ? message : ""), pageTextForDialog(defaultText ? defaultText : ""),
                            onceHandler<bool, std::optional<std::string>>(
                                finish, [finish] { finish(false, std::nullopt); }, "a script dialog"));
    --self->dialogSignalDepth;
    return TRUE;
}

GtkWidget* GtkWebContent::State::create(WebKitWebView*, WebKitNavigationAction* action, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    if (auto client = self->client.lock())
        self->requestNewWindow(*client, action);
    return nullptr;
}

// A window (window.open, a link or form whose target is another window or one the frame may not
// navigate, such as an ad frame's "_top") takes the page's place in the client's view, so it is
// handed over only when the member's own tap asked for it or a document of the page's own site did:
// an ad's frame of another site cannot put a page of its own in the game's place. The asking document
// is known by the request's "Referer"; without one it is taken as a stranger.
void GtkWebContent::State::requestNewWindow(WebContentClient& client, WebKitNavigationAction* action)
{
    auto request = navigationActionFrom(action, true);
    request.userGesture = webkit_navigation_action_is_user_gesture(action);
    const auto referer = request.request.headers.valueForHTTPHeaderField("Referer");
    const std::string askingSite = referer ? siteOf(referer->c_str()) : "";
    if (!request.userGesture && (askingSite.empty() || askingSite != siteOf(webkit_web_view_get_uri(view.get())))) {
        log::warn("web: a frame of another site asked for a window on {}://{} without the member's tap; refused",
                  request.request.url.scheme(), request.request.url.host());
        return;
    }
    const UserGestureScope gesture(request.userGesture);
    client.newWindowRequested(request);
}

void GtkWebContent::State::processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    self->webProcessEnded = true;
    self->committed = false;
    self->failed = false;
    self->timeout.cancel();
    if (auto client = self->client.lock())
        client->webProcessTerminated(terminationFrom(reason));
}

void GtkWebContent::State::progressNotified(WebKitWebView* view, GParamSpec*, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    if (auto client = self->client.lock())
        client->progressChanged(webkit_web_view_get_estimated_load_progress(view));
}

void GtkWebContent::State::titleNotified(WebKitWebView*, GParamSpec*, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    if (auto client = self->client.lock())
        client->titleChanged();
}

// Lines the page's process logged for the app, marked as the page's so no page can pass a line off as
// the app's own. The page's process has counted repeats and cut floods, so the work here is bounded by
// the batch, never by what the page's loop did.
gboolean GtkWebContent::State::pageLogReceived(GVariant* parameters)
{
    const auto batch = pageLogFrom(parameters);
    if (!batch)
        return TRUE;
    for (const auto& [line, times] : batch->lines) {
        if (times > 1)
            log::info("[page] {} (repeated {} times)", line, times);
        else
            log::info("[page] {}", line);
    }
    if (batch->dropped)
        log::warn("[page] {} more lines were dropped: the page logged more than it may in a second", batch->dropped);
    return TRUE;
}

// A bound method that works on the main queue was called by a page script.
gboolean GtkWebContent::State::pageObjectCalled(State& self, GVariant* parameters)
{
    const auto call = pageObjectCallFrom(parameters);
    if (!call)
        return TRUE;
    auto client = self.closed ? nullptr : self.client.lock();
    const UserGestureScope gesture(call->userGesture);
    if (client)
        client->pageObjectCalled(call->contextSerial, call->object, call->method, call->arguments);
    return TRUE;
}

GVariant* GtkWebContent::State::pageState() const
{
    GVariant* objects = pageObjects ? g_variant_new_maybe(nullptr, pageObjects.get())
                                    : g_variant_new_maybe(G_VARIANT_TYPE(PageObjectsFormat), nullptr);
    GVariant* fields[] = {objects, g_variant_new_boolean(navigationReferer)};
    return g_variant_new_tuple(fields, 2);
}

namespace {

// The secret the extension asks of whoever hands it a page's state: made once per run.
const std::string& pageStateSecret()
{
    static const std::string secret = [] {
        Unique<char, g_free> made(g_uuid_string_random());
        return std::string(made.get());
    }();
    return secret;
}

}  // namespace

// Every main-frame document starts by handing the page's state to the extension, in whichever web
// process it is. The state travels as base64 of its serialised form, so no text of it reaches script
// syntax.
void GtkWebContent::State::updateStateScript()
{
    auto* manager = userContent.get();
    if (stateScript)
        webkit_user_content_manager_remove_script(manager, stateScript.get());
    Unique<GVariant, g_variant_unref> state(g_variant_ref_sink(pageState()));
    Unique<GVariant, g_variant_unref> normal(g_variant_get_normal_form(state.get()));
    Unique<char, g_free> encoded(g_base64_encode(static_cast<const guchar*>(g_variant_get_data(normal.get())),
                                                 g_variant_get_size(normal.get())));
    const std::string source = std::string(PageStateFunction) + "('" + pageStateSecret() + "', '" + encoded.get() + "');";
    stateScript.reset(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, stateScript.get());
}

// A page flooding its message handlers costs the app's main thread in WebKit's delivery, before any
// code of ours can drop a message. So the handlers' postMessage is wrapped, in every frame before the
// page's scripts run, to let through so many a second and none larger than the app takes; what the
// wrapper uses is taken before the page can replace it. The app's own allowance stays behind it.
void GtkWebContent::State::updateGuardScript()
{
    auto* manager = userContent.get();
    if (guardScript) {
        webkit_user_content_manager_remove_script(manager, guardScript.get());
        guardScript.reset();
    }
    if (messageHandlers.empty())
        return;
    Value names = Value::array();
    for (const auto& [name, handler] : messageHandlers)
        names.push_back(name);
    const std::string source = fmt::format("({})({}, {}, {});", messageGuardScript, toJSON(names),
                                           scriptMessagesPerSecond, largestScriptMessage);
    guardScript.reset(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, guardScript.get());
}

// The scripts of ours that go before the page's own user scripts.
void GtkWebContent::State::addOwnScripts()
{
    for (auto* script : {stateScript.get(), guardScript.get()})
        if (script)
            webkit_user_content_manager_add_script(userContent.get(), script);
}

GVariant* GtkWebContent::processStartData()
{
    GVariantBuilder states;
    g_variant_builder_init(&states, G_VARIANT_TYPE("a{t(m(bba(sa(sbsss)))b)}"));
    for (const auto* page : State::livePages())
        if (page->view && !page->closed && (page->pageObjects || page->navigationReferer))
            g_variant_builder_add(&states, "{t@(m(bba(sa(sbsss)))b)}", webkit_web_view_get_page_id(page->view.get()),
                                  page->pageState());
    return g_variant_new(ProcessStartFormat, pageStateSecret().c_str(), &states);
}

// Our web-process extension's word that the main frame has a new script context. Other messages are
// left unhandled, which WebKit answers to their sender as such.
gboolean GtkWebContent::State::userMessageReceived(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    const char* name = webkit_user_message_get_name(message);
    if (name && std::string_view(name) == PageLogMessage)
        return pageLogReceived(webkit_user_message_get_parameters(message));
    if (name && std::string_view(name) == PageObjectCalledMessage)
        return pageObjectCalled(*self, webkit_user_message_get_parameters(message));
    if (!name || std::string_view(name) != ScriptContextCreatedMessage) {
        log::warn("web: the page's process sent the message \"{}\", which the app does not handle; ignored",
                  name ? name : "");
        return FALSE;
    }
    const auto created = scriptContextCreatedFrom(webkit_user_message_get_parameters(message));
    if (!created)
        return TRUE;
    auto client = self->closed ? nullptr : self->client.lock();
    if (client)
        client->scriptContextCreated(std::make_shared<ScriptContext>(created->serial, created->address));
    return TRUE;
}

// The content.

std::shared_ptr<GtkWebContent> GtkWebContent::create(std::weak_ptr<WebContentClient> client,
                                                     const WebContentSettings& settings, Parts parts)
{
    std::shared_ptr<GtkWebContent> content(new GtkWebContent());
    auto state = content->state_ = std::make_shared<State>();
    state->client = client;
    state->host = std::move(parts.host);
    for (const auto& host : parts.developmentCertificateHosts)
        state->developmentHosts.insert(lowercased(host));
    state->userContent = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    state->settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(state->settings.get(), parts.developerExtras);
    content->applySettings(settings);

    // A page related to the warm one shares its web process (and its network session), so it never
    // waits for a process to start.
    const gboolean automated = parts.controlledByAutomation;
    GObject* made = parts.related
        ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", parts.related, "user-content-manager",
                                state->userContent.get(), "settings", state->settings.get(), "is-controlled-by-automation",
                                automated, nullptr))
        : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts.context, "network-session", parts.session,
                                "user-content-manager", state->userContent.get(), "settings", state->settings.get(),
                                "is-controlled-by-automation", automated, nullptr));
    state->view = GRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(made));
    state->connectSignals();

    if (auto owner = client.lock(); owner && state->host)
        state->host->place(GTK_WIDGET(state->view.get()), owner->hostView());
    return content;
}

WebKitWebView* GtkWebContent::webView() const
{
    return state_->view.get();
}

void GtkWebContent::handTo(std::weak_ptr<WebContentClient> client, const WebContentSettings& settings)
{
    state_->client = client;
    applySettings(settings);
    if (auto owner = client.lock(); owner && state_->host)
        state_->host->place(GTK_WIDGET(state_->view.get()), owner->hostView());
}

bool GtkWebContent::isFreshAndAlive() const
{
    return !state_->closed && !state_->webProcessEnded && !state_->lastRequest
        && !webkit_web_view_get_uri(state_->view.get());
}

GtkWebContent::~GtkWebContent()
{
    if (state_)
        state_->close();
}

void GtkWebContent::loadRequest(const URLRequest& request)
{
    state_->lastRequest = request;
    state_->certificateRetries.clear();
    state_->startLoad(request);
}

void GtkWebContent::loadHTMLString(const std::string& html, const URL& baseURL)
{
    state_->lastRequest.reset();
    state_->certificateRetries.clear();
    state_->timeout.cancel();
    state_->timedOut = false;
    webkit_web_view_load_html(state_->view.get(), html.c_str(), baseURL.absoluteString().c_str());
}

void GtkWebContent::stopLoading()
{
    state_->timeout.cancel();
    webkit_web_view_stop_loading(state_->view.get());
}

void GtkWebContent::evaluateJavaScript(const std::string& script, std::function<void(Result<Value>)> completion)
{
    webkit_web_view_evaluate_javascript(
        state_->view.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, state_->cancellable.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
            GError* raw = nullptr;
            auto value = GRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
            const ErrorRef error(raw);
            if (!evaluation->completion)
                return;
            if (error) {
                evaluation->completion(Result<Value>::failure(
                    g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED) ? "the web view went away before the script answered"
                                                                                 : error->message));
                return;
            }
            evaluation->completion(valueFrom(value.get()));
        },
        new Evaluation{std::move(completion)});
}

void GtkWebContent::setCustomUserAgent(const std::string& userAgent)
{
    state_->userAgent = userAgent;
    if (userAgent.empty()) {
        webkit_settings_set_user_agent(state_->settings.get(), nullptr);
        return;
    }
    const std::string accepted = separateRunOnProducts(userAgent);
    if (accepted != userAgent)
        log::info("web: the user agent gets a space between its run-on products for the engine: \"{}\"", accepted);
    webkit_settings_set_user_agent(state_->settings.get(), accepted.c_str());
    if (effectiveUserAgent() != accepted)
        log::warn("web: the engine refused the user agent \"{}\"; the page keeps its previous one", accepted);
}

std::string GtkWebContent::customUserAgent() const
{
    return state_->userAgent;
}

std::string GtkWebContent::effectiveUserAgent() const
{
    const char* userAgent = webkit_settings_get_user_agent(state_->settings.get());
    return userAgent ? userAgent : "";
}

void GtkWebContent::applySettings(const WebContentSettings& settings)
{
    auto* webSettings = state_->settings.get();
    webkit_settings_set_javascript_can_open_windows_automatically(webSettings, settings.javaScriptCanOpenWindowsAutomatically);
    webkit_settings_set_allow_file_access_from_file_urls(webSettings, settings.allowFileAccessFromFileURLs);
    // A page in a desktop window always plays inline; the phone's setting decides whether it may
    // start playing without a tap.
    webkit_settings_set_media_playback_allows_inline(webSettings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(webSettings, !settings.allowsInlineMediaPlayback);
}

void GtkWebContent::addScriptMessageHandlerName(const std::string& name)
{
    if (state_->closed || state_->messageHandlers.count(name))
        return;
    auto* manager = state_->userContent.get();
    if (!webkit_user_content_manager_register_script_message_handler(manager, name.c_str(), nullptr)) {
        log::warn("web: the script message handler \"{}\" could not be registered", name);
        return;
    }
    struct Channel {
        std::weak_ptr<State> state;
        std::string name;
    };
    const std::string signal = "script-message-received::" + name;
    state_->messageHandlers[name] = g_signal_connect_data(
        manager, signal.c_str(), G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* body, gpointer data) {
            const auto* channel = static_cast<Channel*>(data);
            auto self = channel->state.lock();
            auto client = self && !self->closed ? self->client.lock() : nullptr;
            if (!client || !self->scriptMessages.admit())
                return;
            auto value = valueFrom(body, largestScriptMessage);
            if (!value) {
                log::warn("[page] a script message to \"{}\" was dropped: larger than {} bytes", channel->name, largestScriptMessage);
                return;
            }
            client->scriptMessageReceived(WebScriptMessage{channel->name, std::move(*value)});
        }),
        new Channel{state_, name}, +[](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, GConnectFlags(0));
    state_->updateGuardScript();
}

void GtkWebContent::setUserScripts(const std::vector<UserScript>& scripts)
{
    if (state_->closed)
        return;
    auto* manager = state_->userContent.get();
    webkit_user_content_manager_remove_all_scripts(manager);
    state_->addOwnScripts();
    for (const auto& script : scripts) {
        const auto time = script.injectionTime == UserScriptInjectionTime::atDocumentStart
            ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
            : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
        const auto frames = script.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
        auto* made = webkit_user_script_new(script.source.c_str(), frames, time, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, made);
        webkit_user_script_unref(made);
    }
}

void GtkWebContent::setPageObjects(const ScriptPageObjects& objects)
{
    if (state_->closed)
        return;
    GVariantBuilder bound;
    g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa(sbsss))"));
    for (const auto& object : objects.objects) {
        GVariantBuilder methods;
        g_variant_builder_init(&methods, G_VARIANT_TYPE("a(sbsss)"));
        for (const auto& method : object.methods) {
            const std::string answer = method.answer ? method.answer->dump(-1, ' ', false, Value::error_handler_t::replace) : "";
            std::string onlySite;
            if (method.answeredOnlyToSiteOf) {
                onlySite = siteOf(method.answeredOnlyToSiteOf->c_str());
                // An address without a site shares its answer with nobody.
                if (onlySite.empty())
                    onlySite = "none:";
            }
            g_variant_builder_add(&methods, "(sbsss)", method.name.c_str(), method.answer.has_value(), answer.c_str(),
                                  method.logLine.value_or("").c_str(), onlySite.c_str());
        }
        g_variant_builder_add(&bound, "(sa(sbsss))", object.globalName.c_str(), &methods);
    }
    state_->pageObjects.reset(
        g_variant_ref_sink(g_variant_new(PageObjectsFormat, objects.logExceptions, objects.consoleLogProperty, &bound)));
    webkit_web_view_send_message_to_page(state_->view.get(), webkit_user_message_new(PageObjectsMessage, state_->pageObjects.get()),
                                         nullptr, nullptr, nullptr);
    state_->updateStateScript();
}

void GtkWebContent::setNavigationRefererIsOwnAddress(bool on)
{
    if (state_->closed)
        return;
    state_->navigationReferer = on;
    state_->updateStateScript();
    webkit_web_view_send_message_to_page(state_->view.get(),
                                         webkit_user_message_new(NavigationRefererMessage, g_variant_new(NavigationRefererFormat, on)),
                                         nullptr, nullptr, nullptr);
}

void GtkWebContent::removeScriptMessageHandlerName(const std::string& name)
{
    const auto found = state_->messageHandlers.find(name);
    if (found == state_->messageHandlers.end())
        return;
    webkit_user_content_manager_unregister_script_message_handler(state_->userContent.get(), name.c_str(), nullptr);
    g_signal_handler_disconnect(state_->userContent.get(), found->second);
    state_->messageHandlers.erase(found);
    state_->updateGuardScript();
}

bool GtkWebContent::isLoading() const
{
    return webkit_web_view_is_loading(state_->view.get());
}

bool GtkWebContent::canGoBack() const
{
    return webkit_web_view_can_go_back(state_->view.get());
}

bool GtkWebContent::canGoForward() const
{
    return webkit_web_view_can_go_forward(state_->view.get());
}

std::optional<std::string> GtkWebContent::title() const
{
    const char* title = webkit_web_view_get_title(state_->view.get());
    return title ? std::optional<std::string>(title) : std::nullopt;
}

double GtkWebContent::estimatedProgress() const
{
    return webkit_web_view_get_estimated_load_progress(state_->view.get());
}

std::optional<URL> GtkWebContent::url() const
{
    return urlFromEngine(webkit_web_view_get_uri(state_->view.get()));
}

void GtkWebContent::terminateWebProcess()
{
    webkit_web_view_terminate_web_process(state_->view.get());
}

bool GtkWebContent::receiveUserMessage(const std::string& name, const std::optional<std::string>& parameters)
{
    Unique<GVariant, g_variant_unref> parsed;
    if (parameters) {
        GError* raw = nullptr;
        parsed.reset(g_variant_parse(nullptr, parameters->c_str(), nullptr, nullptr, &raw));
        const ErrorRef error(raw);
        if (!parsed) {
            log::warn("web: \"{}\" is not a GVariant text: {}", *parameters, error ? error->message : "no reason given");
            return false;
        }
    }
    // The message adds its own reference to the parameters; the signal takes none to the message.
    auto message = GRef<WebKitUserMessage>::sink(webkit_user_message_new(name.c_str(), parsed.get()));
    gboolean handled = FALSE;
    g_signal_emit_by_name(state_->view.get(), "user-message-received", message.get(), &handled);
    return handled;
}

std::optional<Rect> GtkWebContent::shownFrame() const
{
    return state_->host ? state_->host->shownFrame(GTK_WIDGET(state_->view.get())) : std::nullopt;
}

}  // namespace kit::gtk
