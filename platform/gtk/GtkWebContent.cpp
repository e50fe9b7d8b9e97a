#include "platform/gtk/GtkWebContent.h"

#include <webkit/webkit.h>

#include <cmath>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/gtk/GtkWebContentState.h"
#include "platform/gtk/WebKitConversions.h"

// The page's life: made, handed to a client, loading, closed; its user agent and settings; and the
// register of live pages. What the page asks the app to decide is in GtkWebContentDecisions.cpp, what
// its scripts send the app in GtkWebContentMessages.cpp.

namespace kit::gtk {
namespace {

// Carries the completion through WebKit's C callback; made for each call and freed when the answer
// arrives.
struct Evaluation {
    std::function<void(Result<Value>)> completion;
};

WebProcessTermination terminationFrom(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return WebProcessTermination::crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return WebProcessTermination::exceededMemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return WebProcessTermination::terminatedByApp;
    }
    // Reached by a reason the switch does not list, which is treated as a crash.
    return WebProcessTermination::crashed;
}

}  // namespace

// The handlers get a bare pointer to this State, which does not keep it alive. close() therefore
// has to disconnect them, and finds them by that same pointer.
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

// Builds WebKit's request, clears what the previous load left, arms the time-out and only then
// starts loading, so the signals of the new load meet fresh state.
void GtkWebContent::State::startLoad(const URLRequest& request)
{
    const auto address = request.url.absoluteString();
    auto uriRequest = GRef<WebKitURIRequest>::adopt(webkit_uri_request_new(address.c_str()));
    // Header fields set here reach the server as given, Referer included: WebKit only adds its own
    // Referer when the request has none.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest.get())) {
        // Replacing instead of appending leaves one value for each name.
        for (const auto& [name, value] : request.headers.fields())
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        // Asks caches on the way for a fresh copy, unless the request brings its own value for the
        // field.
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
    // Zero, negative, infinite and not-a-number intervals all mean no time-out.
    if (request.timeoutInterval > 0 && std::isfinite(request.timeoutInterval)) {
        // WebKit has no time-out of its own for a page: one that has not committed in time is stopped
        // and reported as timed out.
        timeout = MainQueue::after(request.timeoutInterval, [weak = weak_from_this()] {
            // The weak reference keeps a waiting timer from holding the page alive. A page that is
            // closed, already committed or no longer loading is left alone.
            auto self = weak.lock();
            if (!self || self->closed || self->committed || !webkit_web_view_is_loading(self->view.get()))
                return;
            // Set before the stop, because WebKit reports the stop as a cancelled load and
            // loadFailed uses this flag to turn that into a time-out.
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
    if (auto handler = std::exchange(closedHandler, {}))
        handler();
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

// Follows a load through its stages. The strong reference keeps this State alive to the end of the
// handler even if the client lets go of the content during its call.
void GtkWebContent::State::loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    auto client = self->client.lock();
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        // Navigations that the page starts itself do not pass through startLoad, so the flags are
        // cleared here as well.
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
        // From here on the time-out no longer applies, however long the rest of the page takes.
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

// Maps WebKit's error to kit's and passes it on. The flag set here silences the "finished" that
// follows.
gboolean GtkWebContent::State::loadFailed(WebKitWebView*, WebKitLoadEvent, char* failingURI, GError* error, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    self->failed = true;
    self->timeout.cancel();
    URLError mapped = urlErrorFromWebKit(error);
    // Only a cancel counts as a time-out. If the timer fired but the load failed with another
    // error, that error is reported as it is.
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

void GtkWebContent::State::processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    // Read by isFreshAndAlive, so a page that lost its process is not offered as a fresh one.
    self->webProcessEnded = true;
    self->committed = false;
    self->failed = false;
    self->timeout.cancel();
    if (auto client = self->client.lock())
        client->webProcessTerminated(terminationFrom(reason));
}

// Passes the value on with the call, while titleNotified only says that the title changed and
// leaves reading it to the client.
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

// The content.

std::shared_ptr<GtkWebContent> GtkWebContent::create(std::weak_ptr<WebContentClient> client,
                                                     const WebContentSettings& settings, Parts parts)
{
    std::shared_ptr<GtkWebContent> content(new GtkWebContent());
    // State is shared so that signal handlers can hold it through a call and timers can refer to
    // it weakly.
    auto state = content->state_ = std::make_shared<State>();
    state->client = client;
    state->host = std::move(parts.host);
    // Kept in lower case, as host names do not depend on case.
    for (const auto& host : parts.developmentCertificateHosts)
        state->developmentHosts.insert(lowercased(host));
    state->userContent = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    state->settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(state->settings.get(), parts.developerExtras);
    // Applied before the view is made, so the page has them from the start.
    content->applySettings(settings);

    // A page related to the warm one shares its web process (and its network session), so it never
    // waits for a process to start.
    const gboolean automated = parts.controlledByAutomation;
    // With a related page the context and session are not passed, since they come from that page.
    // Otherwise both must be given.
    GObject* made = parts.related
        ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", parts.related, "user-content-manager",
                                state->userContent.get(), "settings", state->settings.get(), "is-controlled-by-automation",
                                automated, nullptr))
        : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts.context, "network-session", parts.session,
                                "user-content-manager", state->userContent.get(), "settings", state->settings.get(),
                                "is-controlled-by-automation", automated, nullptr));
    // A new widget comes with a floating reference, which is sunk here; the plain objects above
    // came with a full one and were adopted.
    state->view = GRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(made));
    state->connectSignals();

    // A page without a client or a host is left unplaced; handTo can place it later.
    if (auto owner = client.lock(); owner && state->host)
        state->host->place(GTK_WIDGET(state->view.get()), owner->hostView());
    return content;
}

WebKitWebView* GtkWebContent::webView() const
{
    return state_->view.get();
}

// Gives a page that is already made to a client. The signal handlers look the client up at each
// event, so later events go to the new one without reconnecting.
void GtkWebContent::handTo(std::weak_ptr<WebContentClient> client, const WebContentSettings& settings)
{
    state_->client = client;
    applySettings(settings);
    if (auto owner = client.lock(); owner && state_->host)
        state_->host->place(GTK_WIDGET(state_->view.get()), owner->hostView());
}

// Fresh means that nothing has been loaded. The request alone does not show it, because
// loadHTMLString clears `lastRequest`; the view's address is checked for that case.
bool GtkWebContent::isFreshAndAlive() const
{
    return !state_->closed && !state_->webProcessEnded && !state_->lastRequest
        && !webkit_web_view_get_uri(state_->view.get());
}

void GtkWebContent::whenClosed(std::function<void()> closed)
{
    state_->closedHandler = std::move(closed);
}

GtkWebContent::~GtkWebContent()
{
    // A handler still running may keep State alive after the content is gone; closing here makes
    // sure it gets no further signals.
    if (state_)
        state_->close();
}

void GtkWebContent::loadRequest(const URLRequest& request)
{
    state_->lastRequest = request;
    // Certificate retries belong to one load asked for by the app, so a new one starts without
    // them.
    state_->certificateRetries.clear();
    state_->startLoad(request);
}

// There is no request to remember and no time-out to wait for, so what an earlier loadRequest left
// of either is dropped.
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
    // Without this the timer could still fire; with it gone, the stop is reported as a plain
    // cancel.
    state_->timeout.cancel();
    webkit_web_view_stop_loading(state_->view.get());
}

void GtkWebContent::goBack()
{
    if (webkit_web_view_can_go_back(state_->view.get()))
        webkit_web_view_go_back(state_->view.get());
}

void GtkWebContent::goForward()
{
    if (webkit_web_view_can_go_forward(state_->view.get()))
        webkit_web_view_go_forward(state_->view.get());
}

// Runs the script in the page and gives its value or an error message to `completion`, which may
// be empty.
void GtkWebContent::evaluateJavaScript(const std::string& script, std::function<void(Result<Value>)> completion)
{
    webkit_web_view_evaluate_javascript(
        state_->view.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, state_->cancellable.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes the record back from the C callback, so it is freed on each way out.
            const std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
            GError* raw = nullptr;
            auto value = GRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
            const ErrorRef error(raw);
            // Tested only after the finish call, so the value and the error are collected and
            // released even when nobody wants them.
            if (!evaluation->completion)
                return;
            if (error) {
                // The cancellable is the one that close() cancels, so a cancelled error means the
                // page was closed.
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
    // Kept as the app gave it, so customUserAgent returns that text even if the engine is given an
    // adjusted one.
    state_->userAgent = userAgent;
    if (userAgent.empty()) {
        // Null puts WebKit back to its default user agent.
        webkit_settings_set_user_agent(state_->settings.get(), nullptr);
        return;
    }
    const std::string accepted = separateRunOnProducts(userAgent);
    if (accepted != userAgent)
        log::info("web: the user agent gets a space between its run-on products for the engine: \"{}\"", accepted);
    webkit_settings_set_user_agent(state_->settings.get(), accepted.c_str());
    // The setter reports nothing, so reading the value back is how a refusal shows.
    if (effectiveUserAgent() != accepted)
        log::warn("web: the engine refused the user agent \"{}\"; the page keeps its previous one", accepted);
}

std::string GtkWebContent::customUserAgent() const
{
    return state_->userAgent;
}

// What the engine really uses: its default, or the custom text after adjustment. customUserAgent
// gives the app's own text.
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
    // The sense is reversed: a setting that allows inline playback means that no tap is required.
    webkit_settings_set_media_playback_requires_user_gesture(webSettings, !settings.allowsInlineMediaPlayback);
}

// Replaces the whole set of scripts and does not add to it.
void GtkWebContent::setUserScripts(const std::vector<UserScript>& scripts)
{
    if (state_->closed)
        return;
    auto* manager = state_->userContent.get();
    webkit_user_content_manager_remove_all_scripts(manager);
    // The removal above took kit's own scripts too, so they are put back, ahead of the app's.
    state_->addOwnScripts();
    for (const auto& script : scripts) {
        const auto time = script.injectionTime == UserScriptInjectionTime::atDocumentStart
            ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
            : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
        const auto frames = script.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
        // The two nulls are the lists of allowed and blocked addresses; without them the script is
        // not limited to certain pages.
        auto* made = webkit_user_script_new(script.source.c_str(), frames, time, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, made);
        // The manager holds its own reference, so the one from creation is given up.
        webkit_user_script_unref(made);
    }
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

// A page without a title gives no value, which differs from an empty title.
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

// The end of the process comes back through processTerminated, with terminatedByApp as the reason.
void GtkWebContent::terminateWebProcess()
{
    webkit_web_view_terminate_web_process(state_->view.get());
}

// Without a host window the page is not shown anywhere, so there is no frame.
std::optional<Rect> GtkWebContent::shownFrame() const
{
    return state_->host ? state_->host->shownFrame(GTK_WIDGET(state_->view.get())) : std::nullopt;
}

}  // namespace kit::gtk
