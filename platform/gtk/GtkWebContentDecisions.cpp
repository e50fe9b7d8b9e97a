#include "platform/gtk/GtkWebContent.h"

#include <webkit/webkit.h>

#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/gtk/GtkWebContentState.h"
#include "platform/gtk/WebKitConversions.h"
#include "platform/gtk/extension/Site.h"
#include "platform/web/OnceHandler.h"
#include "platform/web/PageText.h"
#include "platform/web/UserGesture.h"

// What a page asks the app to decide: navigations, responses and new windows, a development host's
// certificate, and its scripts' alerts, confirms and prompts. Each is answered exactly once.

namespace kit::gtk {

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

}  // namespace kit::gtk
