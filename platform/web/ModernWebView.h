#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ObserverSlot.h"
#include "platform/web/WebViewBase.h"
#include "platform/web/WebViewConfiguration.h"

namespace kit {

class ModernWebView;

// Told how each navigation goes. Every decision handler must be called once; one that is dropped
// uncalled cancels the navigation, with a log line.
class ModernWebViewNavigationDelegate {
public:
    virtual ~ModernWebViewNavigationDelegate() = default;

    virtual void decidePolicyForNavigationAction(const std::shared_ptr<ModernWebView>& webView,
                                                 const WebNavigationAction& action,
                                                 std::function<void(WKNavigationActionPolicy)> decisionHandler);
    virtual void decidePolicyForNavigationResponse(const std::shared_ptr<ModernWebView>& webView,
                                                   const WebNavigationResponse& response,
                                                   std::function<void(WKNavigationResponsePolicy)> decisionHandler);
    virtual void didStartProvisionalNavigation(const std::shared_ptr<ModernWebView>&) {}
    virtual void didReceiveServerRedirectForProvisionalNavigation(const std::shared_ptr<ModernWebView>&) {}
    virtual void didCommitNavigation(const std::shared_ptr<ModernWebView>&) {}
    virtual void didFinishNavigation(const std::shared_ptr<ModernWebView>&) {}
    virtual void didFailProvisionalNavigation(const std::shared_ptr<ModernWebView>&, const URLError&) {}
    virtual void didFailNavigation(const std::shared_ptr<ModernWebView>&, const URLError&) {}
    virtual void webViewWebContentProcessDidTerminate(const std::shared_ptr<ModernWebView>&, WebProcessTermination) {}
};

// Told of new-window requests and of the page scripts' panels. Each completion must be called once;
// one dropped uncalled answers as if the panel was dismissed (false, no text).
class ModernWebViewUIDelegate {
public:
    virtual ~ModernWebViewUIDelegate() = default;

    // The answer is the view the new window would load in; the engine never makes one, so it is
    // only read as "none".
    virtual std::shared_ptr<ModernWebView> createWebViewWithConfiguration(const std::shared_ptr<ModernWebView>&,
                                                                          const std::shared_ptr<WebViewConfiguration>&,
                                                                          const WebNavigationAction&)
    {
        return nullptr;
    }
    virtual void runJavaScriptAlertPanelWithMessage(const std::shared_ptr<ModernWebView>&, const std::string& message,
                                                    std::function<void()> completionHandler);
    virtual void runJavaScriptConfirmPanelWithMessage(const std::shared_ptr<ModernWebView>&, const std::string& message,
                                                      std::function<void(bool)> completionHandler);
    virtual void runJavaScriptTextInputPanelWithPrompt(const std::shared_ptr<ModernWebView>&, const std::string& prompt,
                                                       const std::string& defaultText,
                                                       std::function<void(std::optional<std::string>)> completionHandler);
};

// The modern web view: a page in the installed web engine, with its configuration, navigation and UI
// delegates (held weakly), script evaluation, a custom user agent, the title, and the estimated
// progress with its observers. Main thread.
class ModernWebView : public WebViewBase {
public:
    static std::shared_ptr<ModernWebView> create(const Rect& frame, std::shared_ptr<WebViewConfiguration> configuration);
    ~ModernWebView() override;

    std::shared_ptr<WebViewConfiguration> configuration() const { return configuration_; }
    void setNavigationDelegate(std::weak_ptr<ModernWebViewNavigationDelegate> delegate) { navigationDelegate_ = std::move(delegate); }
    void setUIDelegate(std::weak_ptr<ModernWebViewUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }

    void loadRequest(const URLRequest& request);
    void loadHTMLString(const std::string& html, const kit::URL& baseURL);
    void stopLoading();
    // completion(result, error): the script's value, or no value and why; later, on the main thread.
    void evaluateJavaScript(const std::string& script,
                            std::function<void(const Value& result, std::optional<std::string> error)> completion = {});

    // See WebContent::setNavigationRefererIsOwnAddress.
    void setNavigationRefererIsOwnAddress(bool on);

    std::optional<std::string> customUserAgent() const;
    // None restores the engine's own user agent.
    void setCustomUserAgent(std::optional<std::string> userAgent);
    double estimatedProgress() const;
    // Told each new estimated progress (the phone's key-value observation of "estimatedProgress").
    ObserverSlot<double>& estimatedProgressObservers() { return progressObservers_; }

private:
    explicit ModernWebView(std::shared_ptr<WebViewConfiguration> configuration);
    WebContentSettings settings() const;
    std::shared_ptr<ModernWebView> self();

    void decideNavigationAction(const WebNavigationAction& action,
                                std::function<void(WKNavigationActionPolicy)> decision) override;
    void decideNavigationResponse(const WebNavigationResponse& response,
                                  std::function<void(WKNavigationResponsePolicy)> decision) override;
    void newWindowRequested(const WebNavigationAction& action) override;
    void loadStarted() override;
    void loadRedirected() override;
    void loadCommitted() override;
    void loadFinished() override;
    void loadFailed(const URLError& error, bool provisional) override;
    void progressChanged(double progress) override;
    void titleChanged() override {}
    void runScriptDialog(WebScriptDialogKind kind, const std::string& message, const std::string& defaultText,
                         std::function<void(bool, std::optional<std::string>)> completion) override;
    void scriptMessageReceived(const WebScriptMessage& message) override;
    void webProcessTerminated(WebProcessTermination reason) override;
    // Pages of this view reach natives through script message handlers only.
    void scriptContextCreated(std::shared_ptr<ScriptContext>) override {}
    void pageObjectCalled(std::uint64_t, const std::string&, const std::string&, const Value&) override {}

    std::shared_ptr<WebViewConfiguration> configuration_;
    std::weak_ptr<ModernWebViewNavigationDelegate> navigationDelegate_;
    std::weak_ptr<ModernWebViewUIDelegate> uiDelegate_;
    ObserverSlot<double> progressObservers_;
};

}  // namespace kit
