#pragma once

// The state behind one GtkWebContent, shared by the files that make up the page: GtkWebContent.cpp (the
// view's life, loads, the user agent, the live pages), GtkWebContentDecisions.cpp (policy decisions,
// new windows, development certificates, script dialogs) and GtkWebContentMessages.cpp (script
// messages, the page's state, logs and bound calls). Private to the backend.

#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/Unique.h"
#include "platform/gtk/GtkWebContent.h"
#include "platform/gtk/PendingDecision.h"
#include "platform/gtk/PendingDialog.h"
#include "platform/gtk/ScriptMessageAllowance.h"

namespace kit::gtk {

using ErrorRef = Unique<GError, g_error_free>;

// Host names are compared in lower case.
inline std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

struct GtkWebContent::State : std::enable_shared_from_this<State> {
    std::weak_ptr<WebContentClient> client;
    std::shared_ptr<GtkHostWindow> host;
    GRef<WebKitWebView> view;
    GRef<WebKitUserContentManager> userContent;
    GRef<WebKitSettings> settings;
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    std::set<std::string> developmentHosts;
    std::map<std::string, gulong> messageHandlers;
    ScriptMessageAllowance scriptMessages;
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
    std::function<void()> closedHandler;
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

}  // namespace kit::gtk
