#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/web/ScriptExport.h"
#include "platform/web/ScriptContext.h"
#include "platform/web/WebTypes.h"

namespace kit {

class View;

// What a web view tells its engine once, when the engine makes its content.
struct WebContentSettings {
    bool javaScriptCanOpenWindowsAutomatically = false;
    bool allowsInlineMediaPlayback = false;
    bool allowFileAccessFromFileURLs = false;
    WebProcessGroup processGroup = WebProcessGroup::gamePages;
};

// The engine's side of one web view: a page loaded in a real web engine (WebKitGTK in the app, a
// recording double in unit tests). The web views of this folder are its only users. Main thread.
class WebContent {
public:
    virtual ~WebContent() = default;

    virtual void loadRequest(const URLRequest& request) = 0;
    virtual void loadHTMLString(const std::string& html, const URL& baseURL) = 0;
    virtual void stopLoading() = 0;
    // The page before or after this one in the view's history; nothing when there is none.
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // The completion runs later, on the main thread, with the script's value or why it failed.
    virtual void evaluateJavaScript(const std::string& script, std::function<void(Result<Value>)> completion) = 0;

    // The user agent every request carries from now on; the empty text restores the engine's own.
    virtual void setCustomUserAgent(const std::string& userAgent) = 0;
    virtual std::string customUserAgent() const = 0;
    virtual void applySettings(const WebContentSettings& settings) = 0;

    // Pages can post to window.webkit.messageHandlers.<name> while the name is registered.
    virtual void addScriptMessageHandlerName(const std::string& name) = 0;
    virtual void removeScriptMessageHandlerName(const std::string& name) = 0;
    // Replaces the user scripts run in new documents.
    virtual void setUserScripts(const std::vector<UserScript>& scripts) = 0;

    // Bound by the page's process into every new main-frame document from the next load on.
    virtual void setPageObjects(const ScriptPageObjects& objects) = 0;
    // From the next navigation on, the request of each main-frame document carries its own address as
    // "Referer", set where the page's process sends it, so a form's POST keeps its method and body.
    virtual void setNavigationRefererIsOwnAddress(bool on) = 0;

    virtual std::optional<std::string> title() const = 0;
    virtual double estimatedProgress() const = 0;
    virtual std::optional<URL> url() const = 0;
    virtual bool isLoading() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
};

// The web view's side: what the engine tells it, always on the main thread. Every decision and dialog
// handler must be called exactly once; an engine whose view goes away answers them itself.
class WebContentClient {
public:
    virtual ~WebContentClient() = default;

    // The kit view the content is shown in; the engine keeps the page at that view's place in its window.
    virtual std::shared_ptr<View> hostView() = 0;

    virtual void decideNavigationAction(const WebNavigationAction& action,
                                        std::function<void(WKNavigationActionPolicy)> decision) = 0;
    virtual void decideNavigationResponse(const WebNavigationResponse& response,
                                          std::function<void(WKNavigationResponsePolicy)> decision) = 0;
    // A window.open or a link with a target: no new view is ever made; the request is handed over.
    virtual void newWindowRequested(const WebNavigationAction& action) = 0;

    virtual void loadStarted() = 0;
    virtual void loadRedirected() = 0;
    virtual void loadCommitted() = 0;
    virtual void loadFinished() = 0;
    // provisional: before any of the page had arrived.
    virtual void loadFailed(const URLError& error, bool provisional) = 0;
    virtual void progressChanged(double progress) = 0;
    virtual void titleChanged() = 0;

    // alert: the answer is ignored; confirm: true or false; prompt: the typed text, or none.
    virtual void runScriptDialog(WebScriptDialogKind kind, const std::string& message, const std::string& defaultText,
                                 std::function<void(bool accepted, std::optional<std::string> text)> completion) = 0;
    virtual void scriptMessageReceived(const WebScriptMessage& message) = 0;
    virtual void webProcessTerminated(WebProcessTermination reason) = 0;
    // The main frame has a new document, and with it a new script context (the previous one is gone).
    virtual void scriptContextCreated(std::shared_ptr<ScriptContext> context) = 0;
    // A page script called a bound method that does its work on the main queue: the context it was
    // bound in, the object's global name, the method and its arguments (a JSON array).
    virtual void pageObjectCalled(std::uint64_t contextSerial, const std::string& object, const std::string& method,
                                  const Value& arguments) = 0;
};

}  // namespace kit
