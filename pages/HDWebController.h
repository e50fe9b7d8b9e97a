#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/GameModel.h"
#include "pages/BGScriptModel.h"
#include "pages/BaseViewController.h"
#include "pages/GlobalButtonDelegate.h"
#include "pages/JavaScriptModel.h"
#include "pages/LKGameGlobalButton.h"
#include "pages/LKLotteryGlobalButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ProgressView.h"
#include "platform/web/LegacyWebView.h"

// One game page full screen in the legacy web view: its content (an address or HTML text), a
// decision for every navigation, a progress bar driven by a timer, saving a long-pressed picture to
// the photo album, the floating button, the page's orientation lock while it is on screen, and a
// callback each time the page's view has disappeared. Pushed by the game page command; main thread
// only, except the long-pressed picture's read, which runs on the URL session.
class HDWebController : public BaseViewController,
                        public kit::LegacyWebViewDelegate,
                        public kit::GestureRecognizerDelegate,
                        public GlobalButtonDelegate {
public:
    static std::shared_ptr<HDWebController> create();
    // A null model leaves every parameter unset.
    static std::shared_ptr<HDWebController> initWithGameModel(std::shared_ptr<GameModel> model);
    ~HDWebController() override;

    using BackReactCallback = std::function<void()>;
    const BackReactCallback& backReactCallback() const { return backReactCallback_; }
    void setBackReactCallback(BackReactCallback callback) { backReactCallback_ = std::move(callback); }

    // Made on first read.
    std::shared_ptr<kit::LegacyWebView> webView();
    std::shared_ptr<kit::ProgressView> progressView();

    const std::optional<std::string>& content() const { return _content; }
    std::optional<bool> allScreen() const { return _allScreen; }
    std::optional<std::int64_t> blockRotation() const { return _blockRotation; }
    std::optional<bool> webHiddenNavBar() const { return _webHiddenNavBar; }
    bool hasLoadFinish() const { return hasLoadFinish_; }
    const std::optional<kit::Timer>& timer() const { return timer_; }
    const std::shared_ptr<LKLotteryGlobalButton>& lotteryButton() const { return lotteryButton_; }
    const std::shared_ptr<LKGameGlobalButton>& gameButton() const { return gameButton_; }
    std::optional<float> GlobalWidth() const { return GlobalWidth_; }
    const std::optional<std::string>& gameType() const { return gameType_; }
    const std::shared_ptr<GameModel>& gameModel() const { return _gameModel; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    kit::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    // The floating button's home and refresh taps.
    void goBackHome() override;
    void reload() override;
    void leftBtnClickWithButton(const std::shared_ptr<kit::Button>& button) override;
    // The placeholder's retry: the content load.
    void emptyViewRefreshWithSender(const std::shared_ptr<kit::Button>& sender) override;

    void longPressedWithRecognizer(const std::shared_ptr<kit::LongPressGestureRecognizer>& recognizer);
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer&, const kit::Touch&) override { return true; }
    void imageSaveFinishedWithImage(const kit::ImagePtr& image, const std::optional<std::string>& error);

    // The web view's delegate calls.
    bool shouldStartLoadWithRequest(const std::shared_ptr<kit::LegacyWebView>& webView, const kit::URLRequest& request,
                                    kit::UIWebViewNavigationType navigationType) override;
    void webViewDidStartLoad(const std::shared_ptr<kit::LegacyWebView>& webView) override;
    void webViewDidFinishLoad(const std::shared_ptr<kit::LegacyWebView>& webView) override;
    void didFailLoadWithError(const std::shared_ptr<kit::LegacyWebView>& webView, const kit::URLError& error) override;
    void webViewWebContentProcessDidTerminate(const std::shared_ptr<kit::LegacyWebView>& webView,
                                              kit::WebProcessTermination reason) override;
    // Each new document's script context: "AppInvokeModel" and "CallNative" are made for it.
    void didCreateJavaScriptContext(const std::shared_ptr<kit::LegacyWebView>& webView,
                                    const std::shared_ptr<kit::ScriptContext>& context) override;
    // A page script's call of one of their main-queue methods.
    void pageObjectCalled(const std::shared_ptr<kit::LegacyWebView>& webView, std::uint64_t contextSerial,
                          const std::string& object, const std::string& method, const kit::Value& arguments) override;
    const std::shared_ptr<kit::ScriptContext>& jsContext() const { return jsContext_; }

    // One step of the progress animation; the timer's work.
    void countDown();
    // The device has turned.
    void receiverNotification();

protected:
    HDWebController() = default;

private:
    std::shared_ptr<HDWebController> self();
    double statusBarHeight() const;
    void layoutBars(bool hidden);
    void loadContent();
    void stopTimer();
    void stopObservingOrientation();
    void readDataPicture(std::string source);
    static void decodePicture(std::weak_ptr<HDWebController> weak, std::string data);
    void offerToSavePicture(std::string data, kit::ImagePtr picture);
    void setUpGlobalButton();
    void rebuildGlobalButtonIfWidthChanged();
    void removeGlobalButtons();
    void setSwipeBackEnabled(bool enabled);

    std::shared_ptr<kit::LegacyWebView> _webView;
    std::shared_ptr<kit::ProgressView> _progressView;
    std::optional<std::string> _content;
    std::optional<bool> _allScreen;
    std::optional<std::int64_t> _blockRotation;
    std::optional<bool> _webHiddenNavBar;
    std::shared_ptr<kit::ScriptContext> jsContext_;
    // The current document's page objects; they hold this page only weakly.
    std::shared_ptr<JavaScriptModel> appInvokeModel_;
    std::shared_ptr<BGScriptModel> callNative_;

    bool hasLoadFinish_ = false;
    std::optional<kit::Timer> timer_;
    std::shared_ptr<LKLotteryGlobalButton> lotteryButton_;
    std::shared_ptr<LKGameGlobalButton> gameButton_;
    std::optional<float> GlobalWidth_;
    std::optional<std::string> gameType_;
    std::shared_ptr<GameModel> _gameModel;
    BackReactCallback backReactCallback_;

    std::optional<kit::NotificationCenter::ObserverToken> orientationObserver_;
};
