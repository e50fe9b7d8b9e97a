#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/GameModel.h"
#include "pages/BGScriptModel.h"
#include "pages/GameContainerController.h"
#include "pages/JavaScriptModel.h"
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
class HDWebController : public GameContainerController,
                        public kit::LegacyWebViewDelegate,
                        public kit::GestureRecognizerDelegate {
public:
    static std::shared_ptr<HDWebController> create();
    // A null model leaves every parameter unset.
    static std::shared_ptr<HDWebController> initWithGameModel(std::shared_ptr<GameModel> model);
    ~HDWebController() override;

    // Made on first read.
    std::shared_ptr<kit::LegacyWebView> webView();

    bool hasLoadFinish() const { return hasLoadFinish_; }
    const std::optional<kit::Timer>& timer() const { return timer_; }

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void leftBtnClickWithButton(const std::shared_ptr<kit::Button>& button) override;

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

protected:
    explicit HDWebController(std::shared_ptr<GameModel> model) : GameContainerController(std::move(model)) {}

private:
    std::shared_ptr<HDWebController> self();
    void loadContent() override;
    std::shared_ptr<kit::ProgressView> makeProgressView() const override;
    // The back button goes also when the content fills the whole view.
    bool hidesBackButtonOverFullView() const override { return true; }
    bool disablesSwipeBackInLandscapeRight() const override { return false; }
    // No model reads as a model that does not lock landscape.
    bool followsPortraitWithoutModel() const override { return true; }
    // Every LKGameGlobalButton among the application window's own subviews goes too.
    void sweepStrayGlobalButtons() override;
    void stopTimer();
    void readDataPicture(std::string source);
    static void decodePicture(std::weak_ptr<HDWebController> weak, std::string data);
    void offerToSavePicture(std::string data, kit::ImagePtr picture);

    std::shared_ptr<kit::LegacyWebView> _webView;
    std::shared_ptr<kit::ScriptContext> jsContext_;
    // The current document's page objects; they hold this page only weakly.
    std::shared_ptr<JavaScriptModel> appInvokeModel_;
    std::shared_ptr<BGScriptModel> callNative_;

    bool hasLoadFinish_ = false;
    std::optional<kit::Timer> timer_;
};
