#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/web/WebContent.h"

typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GVariant GVariant;

namespace kit::gtk {

class GtkHostWindow;

// One web view's page in WebKitGTK: a WebKitWebView in the shared web process of the engine's warm
// page, shown in the host window at the kit view's place. It tells its client (the kit web view, held
// weakly) everything on the main thread, and answers every policy decision and script dialog exactly
// once, itself when the view goes away first. Owned by the kit web view. Main thread.
class GtkWebContent : public WebContent {
public:
    struct Parts {
        // The warm page: the new page shares its web process and network session. Without one, the
        // page starts a web process of its own in the engine's context and session.
        WebKitWebView* related = nullptr;
        WebKitWebContext* context = nullptr;
        WebKitNetworkSession* session = nullptr;
        std::shared_ptr<GtkHostWindow> host;
        std::set<std::string> developmentCertificateHosts;
        // The web inspector on the page (development runs only).
        bool developerExtras = false;
        // A WebDriver session may drive the page (runs with automation only).
        bool controlledByAutomation = false;
    };

    static std::shared_ptr<GtkWebContent> create(std::weak_ptr<WebContentClient> client, const WebContentSettings& settings,
                                                 Parts parts);
    ~GtkWebContent() override;
    GtkWebContent(const GtkWebContent&) = delete;
    GtkWebContent& operator=(const GtkWebContent&) = delete;

    void loadRequest(const URLRequest& request) override;
    void loadHTMLString(const std::string& html, const URL& baseURL) override;
    void stopLoading() override;
    void goBack() override;
    void goForward() override;
    void evaluateJavaScript(const std::string& script, std::function<void(Result<Value>)> completion) override;

    void setCustomUserAgent(const std::string& userAgent) override;
    std::string customUserAgent() const override;
    void applySettings(const WebContentSettings& settings) override;

    void addScriptMessageHandlerName(const std::string& name) override;
    void removeScriptMessageHandlerName(const std::string& name) override;
    void setUserScripts(const std::vector<UserScript>& scripts) override;
    void setPageObjects(const ScriptPageObjects& objects) override;
    void setNavigationRefererIsOwnAddress(bool on) override;

    std::optional<std::string> title() const override;
    double estimatedProgress() const override;
    std::optional<URL> url() const override;
    bool isLoading() const override;
    bool canGoBack() const override;
    bool canGoForward() const override;

    // A page made ahead with no client (the engine's spare) goes to its client: it takes the client's
    // settings and its place in the host window.
    void handTo(std::weak_ptr<WebContentClient> client, const WebContentSettings& settings);
    // Nothing loaded yet, and its web process still running.
    bool isFreshAndAlive() const;
    // Called once, when the page closes (its view goes).
    void whenClosed(std::function<void()> closed);
    // The WebKit view itself, for the engine's WebDriver sessions.
    WebKitWebView* webView() const;

    // For the engine's own tests and tools.
    // Ends the page's web process, as the system does under memory pressure; every page sharing the
    // process hears of it.
    void terminateWebProcess();
    // Where the host window shows the page, in window coordinates; none while it is hidden.
    std::optional<Rect> shownFrame() const;
    // The user agent the engine sends now (the custom one, else WebKit's own).
    std::string effectiveUserAgent() const;
    // What a web process about to start is given (ProcessStartFormat), floating.
    static GVariant* processStartData();
    // Hands the page a user message as if its web process had sent it, the parameters in GVariant's
    // text form (none for no parameters); whether the page handled it.
    bool receiveUserMessage(const std::string& name, const std::optional<std::string>& parameters);

private:
    GtkWebContent() = default;

    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kit::gtk
