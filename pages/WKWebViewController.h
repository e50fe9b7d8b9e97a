#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/GameModel.h"
#include "pages/GameContainerController.h"
#include "platform/ui/ProgressView.h"
#include "platform/web/ModernWebView.h"

// One game page full screen in the modern web view: its content (an address or HTML text), a
// decision for every navigation, the page script's panels and its two messages, the "fg" user-agent
// marker, the floating button, the page's orientation lock, and a callback each time the page's view
// has disappeared. Main thread only.
class WKWebViewController : public GameContainerController,
                            public kit::ModernWebViewNavigationDelegate,
                            public kit::ModernWebViewUIDelegate,
                            public kit::ScriptMessageHandler {
public:
    static std::shared_ptr<WKWebViewController> create();
    static std::shared_ptr<WKWebViewController> initWithGameModel(std::shared_ptr<GameModel> model);

    // Made on first read.
    std::shared_ptr<kit::ModernWebView> webView();
    std::shared_ptr<kit::View> rightView() override;

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return false; }

    void leftBtnClickWithButton(const std::shared_ptr<kit::Button>& button) override;
    void observeValueForKeyPath(const std::string& keyPath, double newValue);

    // The web view's delegate calls.
    void decidePolicyForNavigationAction(const std::shared_ptr<kit::ModernWebView>& webView,
                                         const kit::WebNavigationAction& action,
                                         std::function<void(kit::WKNavigationActionPolicy)> decisionHandler) override;
    void decidePolicyForNavigationResponse(const std::shared_ptr<kit::ModernWebView>& webView,
                                           const kit::WebNavigationResponse& response,
                                           std::function<void(kit::WKNavigationResponsePolicy)> decisionHandler) override;
    void didReceiveServerRedirectForProvisionalNavigation(const std::shared_ptr<kit::ModernWebView>&) override {}
    void didCommitNavigation(const std::shared_ptr<kit::ModernWebView>& webView) override;
    void didFinishNavigation(const std::shared_ptr<kit::ModernWebView>& webView) override;
    void didFailProvisionalNavigation(const std::shared_ptr<kit::ModernWebView>& webView,
                                      const kit::URLError& error) override;
    void webViewWebContentProcessDidTerminate(const std::shared_ptr<kit::ModernWebView>& webView,
                                              kit::WebProcessTermination reason) override;
    std::shared_ptr<kit::ModernWebView> createWebViewWithConfiguration(
        const std::shared_ptr<kit::ModernWebView>& webView, const std::shared_ptr<kit::WebViewConfiguration>& configuration,
        const kit::WebNavigationAction& action) override;
    void runJavaScriptAlertPanelWithMessage(const std::shared_ptr<kit::ModernWebView>& webView, const std::string& message,
                                            std::function<void()> completionHandler) override;
    void runJavaScriptConfirmPanelWithMessage(const std::shared_ptr<kit::ModernWebView>& webView,
                                              const std::string& message,
                                              std::function<void(bool)> completionHandler) override;
    void runJavaScriptTextInputPanelWithPrompt(const std::shared_ptr<kit::ModernWebView>& webView,
                                               const std::string& prompt, const std::string& defaultText,
                                               std::function<void(std::optional<std::string>)> completionHandler) override;
    void didReceiveScriptMessage(const kit::WebScriptMessage& message) override;

protected:
    explicit WKWebViewController(std::shared_ptr<GameModel> model) : GameContainerController(std::move(model)) {}

private:
    std::shared_ptr<WKWebViewController> self();
    // Kind "bc": every web navigation goes with its own address as "Referer".
    bool isRefererKind() const { return gameModel() && gameModel()->key == "bc"; }
    void loadContent() override;
    std::shared_ptr<kit::ProgressView> makeProgressView() const override;
    // The "fg" marker in the user agent.
    void didIssueFirstLoad() override;
    // The back button stays while the content fills the whole view.
    bool hidesBackButtonOverFullView() const override { return false; }
    bool disablesSwipeBackInLandscapeRight() const override { return true; }
    bool followsPortraitWithoutModel() const override { return false; }
    // The new button goes to the front of the application window.
    void didSetUpGlobalButton(const std::shared_ptr<GlobalButton>& button) override;
    void markUserAgent();
    void applyMarkedUserAgent(const std::string& userAgent);
    void restoreUserAgent();
    // Allows a web address, hands anything else to another app that takes it.
    void decideNavigation(const kit::WebNavigationAction& action,
                          std::function<void(kit::WKNavigationActionPolicy)> decisionHandler);

    std::shared_ptr<kit::ModernWebView> _webView;
    // The "fg" user agent waits for the page's first document (see applyMarkedUserAgent).
    bool loadIssued_ = false;
    bool documentArrived_ = false;
    std::optional<std::string> markedUserAgent_;
    // The address of a new-window request the member's tap made, loaded here next: its navigation is
    // the member's too.
    std::optional<std::string> tappedNewWindowAddress_;

    std::shared_ptr<kit::View> rightButton_;
};
