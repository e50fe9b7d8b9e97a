#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/GameModel.h"
#include "pages/BaseViewController.h"
#include "pages/GlobalButtonDelegate.h"
#include "pages/LKGameGlobalButton.h"
#include "pages/LKLotteryGlobalButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ProgressView.h"
#include "platform/web/ModernWebView.h"

// One game page full screen in the modern web view: its content (an address or HTML text), a
// decision for every navigation, the page script's panels and its two messages, the "fg" user-agent
// marker, the floating button, the page's orientation lock, and a callback each time the page's view
// has disappeared. Main thread only.
class WKWebViewController : public BaseViewController,
                            public kit::ModernWebViewNavigationDelegate,
                            public kit::ModernWebViewUIDelegate,
                            public kit::ScriptMessageHandler,
                            public GlobalButtonDelegate {
public:
    static std::shared_ptr<WKWebViewController> create();
    static std::shared_ptr<WKWebViewController> initWithGameModel(std::shared_ptr<GameModel> model);
    ~WKWebViewController() override;

    using BackReactCallback = std::function<void()>;
    const BackReactCallback& backReactCallback() const { return backReactCallback_; }
    void setBackReactCallback(BackReactCallback callback) { backReactCallback_ = std::move(callback); }

    // Made on first read.
    std::shared_ptr<kit::ModernWebView> webView();
    std::shared_ptr<kit::ProgressView> progressView();
    std::shared_ptr<kit::View> rightView() override;

    const std::shared_ptr<LKLotteryGlobalButton>& lotteryButton() const { return lotteryButton_; }
    const std::shared_ptr<LKGameGlobalButton>& gameButton() const { return gameButton_; }
    std::optional<double> GlobalWidth() const { return GlobalWidth_; }
    const std::optional<std::string>& gameType() const { return gameType_; }
    const std::shared_ptr<GameModel>& gameModel() const { return _gameModel; }
    const std::optional<std::string>& content() const { return _content; }
    std::optional<bool> webHiddenNavBar() const { return _webHiddenNavBar; }
    std::optional<std::int64_t> blockRotation() const { return _blockRotation; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    kit::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    bool prefersStatusBarHidden() const override { return false; }

    // The floating button's taps.
    void goBackHome() override;
    void reload() override;
    void leftBtnClickWithButton(const std::shared_ptr<kit::Button>& button) override;
    // The placeholder's retry: the content load.
    void emptyViewRefreshWithSender(const std::shared_ptr<kit::Button>& sender) override;
    void receiverNotification();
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
    WKWebViewController() = default;

private:
    std::shared_ptr<WKWebViewController> self();
    double statusBarHeight() const;
    // Kind "bc": every web navigation goes with its own address as "Referer".
    bool isRefererKind() const { return _gameModel && _gameModel->key == "bc"; }
    void layoutBars(bool hidden);
    void loadContent();
    void markUserAgent();
    void applyMarkedUserAgent(const std::string& userAgent);
    void restoreUserAgent();
    void setUpGlobalButton();
    // Allows a web address, hands anything else to another app that takes it.
    void decideNavigation(const kit::WebNavigationAction& action,
                          std::function<void(kit::WKNavigationActionPolicy)> decisionHandler);
    void rebuildGlobalButtonIfWidthChanged();
    void removeGlobalButtons();
    void setSwipeBackEnabled(bool enabled);

    std::optional<std::string> _content;
    std::optional<bool> _allScreen;
    std::optional<std::int64_t> _blockRotation;
    std::optional<bool> _webHiddenNavBar;
    std::shared_ptr<GameModel> _gameModel;
    std::shared_ptr<kit::ProgressView> _progressView;
    std::shared_ptr<kit::ModernWebView> _webView;
    std::shared_ptr<LKLotteryGlobalButton> lotteryButton_;
    std::shared_ptr<LKGameGlobalButton> gameButton_;
    std::optional<double> GlobalWidth_;
    std::optional<std::string> gameType_;
    BackReactCallback backReactCallback_;
    // The "fg" user agent waits for the page's first document (see applyMarkedUserAgent).
    bool loadIssued_ = false;
    bool documentArrived_ = false;
    std::optional<std::string> markedUserAgent_;
    // The address of a new-window request the member's tap made, loaded here next: its navigation is
    // the member's too.
    std::optional<std::string> tappedNewWindowAddress_;

    std::shared_ptr<kit::View> rightButton_;
    std::optional<kit::NotificationCenter::ObserverToken> orientationObserver_;
};
