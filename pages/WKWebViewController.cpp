#include "pages/WKWebViewController.h"

#include <utility>

#include "app/AppDelegate.h"
#include "bridge/NativeCallReact.h"
#include "common/AppDelegateAccess.h"
#include "common/ScreenGeometry.h"
#include "common/Theme.h"
#include "pages/GamePageSupport.h"
#include "pages/HandOff.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/layout/ConstraintMaker.h"

using gamepage::putUpNetworkPlaceholder;
using gamepage::replaceAll;
using gamepage::startsWith;
using gamepage::systemMajorVersion;
using gamepage::turnDevice;

namespace {

constexpr char userAgentMarker[] = "Browser_Type/Android_APP";
// The base address inline HTML is loaded with: a page of our own that nothing serves.
constexpr char htmlBaseAddress[] = "https://talvenor.invalid/";
constexpr kit::Color systemRed{1.0, 59.0 / 255, 48.0 / 255, 1};

// Spaces and tabs only: a line break stays.
std::string trimSpacesAndTabs(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::shared_ptr<WKWebViewController> WKWebViewController::create()
{
    return std::shared_ptr<WKWebViewController>(new WKWebViewController);
}

std::shared_ptr<WKWebViewController> WKWebViewController::initWithGameModel(std::shared_ptr<GameModel> model)
{
    auto page = create();
    page->_gameModel = model;
    if (model) {
        page->_content = model->gameUrl.value_or("");
        page->_blockRotation = model->blockRotation;
        page->_webHiddenNavBar = model->webHiddenNavBar;
        page->gameType_ = model->key.value_or("");
    }
    return page;
}

WKWebViewController::~WKWebViewController()
{
    if (orientationObserver_)
        kit::NotificationCenter::defaultCenter().removeObserver(*orientationObserver_);
    removeGlobalButtons();
}

std::shared_ptr<WKWebViewController> WKWebViewController::self()
{
    return std::static_pointer_cast<WKWebViewController>(shared_from_this());
}

double WKWebViewController::statusBarHeight() const
{
    return isNotchedScreen() ? 44 : 20;
}

// Lazily made parts.

std::shared_ptr<kit::ProgressView> WKWebViewController::progressView()
{
    if (!_progressView) {
        _progressView = kit::ProgressView::create();
        _progressView->setTrackTintColor(systemRed);
        _progressView->setProgressTintColor(systemRed);
        hdContentView()->addSubview(_progressView);
        auto content = hdContentView();
        _progressView->makeConstraints([content](kit::ConstraintMaker& make) {
            make.top().equalTo(content->topAnchor());
            make.left().right().equalToSuperview();
            make.height().equalTo(2);
        });
    }
    return _progressView;
}

std::shared_ptr<kit::ModernWebView> WKWebViewController::webView()
{
    if (_webView)
        return _webView;
    // Scripts open no windows by themselves (the texts let them): a window needs the member's tap, so an
    // ad's frame cannot put a page of its own in the game's place.
    auto configuration = kit::WebViewConfiguration::create();
    configuration->setAllowsInlineMediaPlayback(true);

    auto web = kit::ModernWebView::create({}, configuration);
    web->setNavigationDelegate(std::static_pointer_cast<kit::ModernWebViewNavigationDelegate>(self()));
    if (systemMajorVersion() >= 11)
        web->scrollView().contentInsetAdjustmentBehavior = kit::UIScrollViewContentInsetAdjustmentNever;
    web->setUIDelegate(std::static_pointer_cast<kit::ModernWebViewUIDelegate>(self()));
    // "bc" pages: each main-frame document's request carries its own address as "Referer".
    web->setNavigationRefererIsOwnAddress(isRefererKind());
    web->scrollView().bounces = false;
    web->setBackgroundColor(kit::Color::black());
    web->scrollView().keyboardDismissMode = kit::UIScrollViewKeyboardDismissModeOnDrag;
    hdContentView()->setBackgroundColor(kit::Color::black());
    hdContentView()->addSubview(web);
    std::weak_ptr<WKWebViewController> weak = self();
    web->estimatedProgressObservers().set([weak](double progress) {
        if (auto page = weak.lock())
            page->observeValueForKeyPath("estimatedProgress", progress);
    });
    const double leftInset = _gameModel && _gameModel->blockRotation == 1 && isNotchedScreen() ? 44 : 0;
    auto bar = progressView();
    web->makeConstraints([bar, leftInset](kit::ConstraintMaker& make) {
        make.top().equalTo(bar->bottomAnchor());
        make.left().equalToSuperview().offset(leftInset);
        make.bottom().right().equalToSuperview();
    });
    _webView = web;
    return _webView;
}

std::shared_ptr<kit::View> WKWebViewController::rightView()
{
    if (!rightButton_) {
        auto button = kit::Button::create();
        button->setImage(kit::Image::named("service_w"), kit::ControlStateNormal);
        button->setImage(kit::Image::named("service_w"), kit::ControlStateHighlighted);
        button->titleLabel()->setFont(lightFont14());
        button->setTitleEdgeInsets({0, 4, 0, 0});
        button->setTitle("客服", kit::ControlStateNormal);
        rightButton_ = button;
    }
    return rightButton_;
}

// Page set-up.

void WKWebViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    if (!_content)
        _content = "";
    if (!_allScreen)
        _allScreen = false;
    if (!_blockRotation)
        _blockRotation = 2;
    if (!_webHiddenNavBar)
        _webHiddenNavBar = false;
    if (*_blockRotation == 1)
        _webHiddenNavBar = true;
    setIsStatusBarHidden(*_blockRotation == 1);
    layoutBars(*_webHiddenNavBar);
    loadContent();
    if (gameType_ == "fg")
        markUserAgent();
    if (_gameModel)
        setTitle(_gameModel->gameName.value_or(""));
    if (*_webHiddenNavBar)
        setTitle("");
}

void WKWebViewController::layoutBars(bool hidden)
{
    const double statusBar = statusBarHeight();
    if (hidden) {
        if (isStatusBarHidden()) {
            hdContentView()->remakeConstraints([](kit::ConstraintMaker& make) { make.edges().equalToSuperview(); });
        } else {
            hdContentView()->remakeConstraints([statusBar](kit::ConstraintMaker& make) {
                make.top().equalToSuperview().offset(statusBar);
                make.left().bottom().right().equalToSuperview();
            });
            leftView()->setHidden(true);
        }
        view()->bringSubviewToFront(hdContentView());
        hdContentView()->layoutIfNeeded();
        return;
    }
    auto bar = hdNavigationBar();
    const double barHeight = isNotchedScreen() ? 88 : 64;
    bar->remakeConstraints([barHeight](kit::ConstraintMaker& make) {
        make.top().left().equalToSuperview();
        make.height().equalTo(barHeight);
        make.right().equalToSuperview();
    });
    bar->navigationBarView()->updateConstraints(
        [statusBar](kit::ConstraintMaker& make) { make.top().equalToSuperview().offset(statusBar); });
    const double top = bar->maxY();
    hdContentView()->remakeConstraints([top](kit::ConstraintMaker& make) {
        make.top().equalToSuperview().offset(top);
        make.left().bottom().right().equalToSuperview();
    });
    view()->bringSubviewToFront(bar);
    bar->layoutIfNeeded();
}

void WKWebViewController::loadContent()
{
    removeEmptyView();
    const std::string content = _content.value_or("");
    if (content.find('<') != std::string::npos) {
        webView()->loadHTMLString(content, *kit::URL::parse(htmlBaseAddress));
        loadIssued_ = true;
        return;
    }
    if (content.empty())
        return;
    const std::string trimmed = trimSpacesAndTabs(content);
    const bool alwaysEncode = _gameModel && _gameModel->key == "fy";
    std::optional<kit::URL> address = alwaysEncode ? std::nullopt : kit::URL::parse(trimmed);
    if (!address)
        address = kit::URL::parse(kit::percentEncode(trimmed));
    if (!address) {
        kit::log::warn("WKWebVC: \"{}\" does not make an address, even encoded; nothing is loaded", trimmed);
        return;
    }
    kit::URLRequest request(*address);
    request.cachePolicy = kit::NSURLRequestUseProtocolCachePolicy;
    request.timeoutInterval = 60;
    webView()->loadRequest(request);
    loadIssued_ = true;
}

void WKWebViewController::emptyViewRefreshWithSender(const std::shared_ptr<kit::Button>&)
{
    loadContent();
}

void WKWebViewController::reload()
{
    loadContent();
}

// The "fg" marker in the user agent, added while the page is open.

void WKWebViewController::markUserAgent()
{
    std::weak_ptr<WKWebViewController> weak = self();
    webView()->evaluateJavaScript("navigator.userAgent", [weak](const kit::Value& answer, std::optional<std::string>) {
        auto page = weak.lock();
        if (!page || !answer.is_string())
            return;
        const std::string userAgent = answer.get<std::string>() + userAgentMarker;
        auto defaults = kit::UserDefaults::standard();
        defaults->registerDefaults({{"UserAgent", userAgent}});
        defaults->synchronize();
        page->applyMarkedUserAgent(userAgent);
    });
}

void WKWebViewController::applyMarkedUserAgent(const std::string& userAgent)
{
    // The page's first request goes with the engine's own user agent. The engine sends it only after
    // its navigation has been decided, so the answer can come first: then the marker waits for the
    // first document to arrive.
    if (loadIssued_ && !documentArrived_) {
        markedUserAgent_ = userAgent;
        return;
    }
    webView()->setCustomUserAgent(userAgent);
    webView()->configuration()->preferences()->setValueForKey("TRUE", "allowFileAccessFromFileURLs");
}

void WKWebViewController::didCommitNavigation(const std::shared_ptr<kit::ModernWebView>&)
{
    documentArrived_ = true;
    if (auto marked = std::exchange(markedUserAgent_, std::nullopt))
        applyMarkedUserAgent(*marked);
}

void WKWebViewController::restoreUserAgent()
{
    // The page stays alive until the answer has been applied to its web view.
    auto page = self();
    webView()->evaluateJavaScript("navigator.userAgent", [page](const kit::Value& answer, std::optional<std::string>) {
        if (!answer.is_string())
            return;
        const std::string userAgent = replaceAll(answer.get<std::string>(), userAgentMarker, "");
        auto defaults = kit::UserDefaults::standard();
        defaults->registerDefaults({{"UserAgent", userAgent}});
        defaults->synchronize();
        defaults->removeObjectForKey("UserAgent");
        page->webView()->setCustomUserAgent(userAgent);
        page->webView()->configuration()->preferences()->setValueForKey("TRUE", "allowFileAccessFromFileURLs");
    });
}

void WKWebViewController::observeValueForKeyPath(const std::string& keyPath, double newValue)
{
    if (keyPath != "estimatedProgress")
        return;
    progressView()->setHidden(newValue == 1.0);
    progressView()->setProgress(static_cast<float>(newValue), true);
}

// Loading.

void WKWebViewController::didFinishNavigation(const std::shared_ptr<kit::ModernWebView>& web)
{
    progressView()->setProgress(0, false);
    progressView()->updateConstraints([](kit::ConstraintMaker& make) { make.height().equalTo(0); });
    auto title = web->title();
    if (auto navigation = navigationController(); title && navigation)
        navigation->setTitle(*title);
}

void WKWebViewController::didFailProvisionalNavigation(const std::shared_ptr<kit::ModernWebView>&,
                                                       const kit::URLError& error)
{
    progressView()->updateConstraints([](kit::ConstraintMaker& make) { make.height().equalTo(0); });
    if (error.code == kit::NSURLErrorCancelled || error.code == kit::WebKitErrorFrameLoadInterruptedByPolicyChange)
        return;
    putUpNetworkPlaceholder(*this, error.description);
}

void WKWebViewController::webViewWebContentProcessDidTerminate(const std::shared_ptr<kit::ModernWebView>&,
                                                               kit::WebProcessTermination reason)
{
    // Never a white page: the placeholder's retry loads the content in a new web process.
    putUpNetworkPlaceholder(*this, kit::describe(reason));
}


void WKWebViewController::decidePolicyForNavigationAction(const std::shared_ptr<kit::ModernWebView>&,
                                                          const kit::WebNavigationAction& action,
                                                          std::function<void(kit::WKNavigationActionPolicy)> decisionHandler)
{
    decideNavigation(action, std::move(decisionHandler));
    // The floating button comes with the page's first navigation, once the page is on its way: the
    // load waits for nothing it does not need.
    if (!lotteryButton_ && !gameButton_)
        setUpGlobalButton();
}

void WKWebViewController::decideNavigation(const kit::WebNavigationAction& action,
                                           std::function<void(kit::WKNavigationActionPolicy)> decisionHandler)
{
    const std::string address = action.request.url.absoluteString();
    const bool tapped = std::exchange(tappedNewWindowAddress_, std::nullopt) == address;
    kit::log::info("WKWebVC_url__{}", action.request.url.forLog());
    if (address.empty()) {
        kit::log::warn("WKWebVC: a navigation without an address is refused");
        decisionHandler(kit::WKNavigationActionPolicyCancel);
        return;
    }
    // "bc" pages' documents get their own address as "Referer" where the page's process sends them, so
    // nothing is refused and loaded again: a form's POST keeps its body, and an inner frame's navigation
    // stays in its frame instead of replacing the page.
    if (startsWith(address, "http://") || startsWith(address, "https://")) {
        decisionHandler(kit::WKNavigationActionPolicyAllow);
        return;
    }
    decisionHandler(kit::WKNavigationActionPolicyCancel);
    const std::string rewritten = replaceAll(address, "itmss", "itms-apps");
    const auto other = kit::URL::parse(rewritten);
    if (!other) {
        kit::log::warn("WKWebVC: \"{}\" is not an address; nothing is opened", rewritten);
        return;
    }
    if (handoff::canOpen(*other))
        handoff::openInAnotherApp(*other, action.userGesture || tapped);
}

void WKWebViewController::decidePolicyForNavigationResponse(const std::shared_ptr<kit::ModernWebView>&,
                                                            const kit::WebNavigationResponse&,
                                                            std::function<void(kit::WKNavigationResponsePolicy)> decisionHandler)
{
    decisionHandler(kit::WKNavigationResponsePolicyAllow);
}

std::shared_ptr<kit::ModernWebView> WKWebViewController::createWebViewWithConfiguration(
    const std::shared_ptr<kit::ModernWebView>& web, const std::shared_ptr<kit::WebViewConfiguration>&,
    const kit::WebNavigationAction& action)
{
    if (action.hasTargetFrame)
        return nullptr;
    std::string lower = action.request.url.absoluteString();
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool accepted = lower.find("http://") != std::string::npos || lower.find("https://") != std::string::npos ||
                          lower.find("mailto:") != std::string::npos;
    if (accepted) {
        kit::URLRequest request(action.request.url);
        request.timeoutInterval = 60;
        tappedNewWindowAddress_ = action.userGesture ? std::optional(request.url.absoluteString()) : std::nullopt;
        web->loadRequest(request);
    }
    return nullptr;
}

// The page script's panels.

void WKWebViewController::runJavaScriptAlertPanelWithMessage(const std::shared_ptr<kit::ModernWebView>&,
                                                             const std::string& message,
                                                             std::function<void()> completionHandler)
{
    auto alert = kit::AlertController::create(message, "", kit::UIAlertControllerStyleAlert);
    alert->addAction(kit::AlertAction::create("好的", kit::UIAlertActionStyleCancel,
                                              [completionHandler](const auto&) { completionHandler(); }));
    presentViewController(alert, true);
}

void WKWebViewController::runJavaScriptConfirmPanelWithMessage(const std::shared_ptr<kit::ModernWebView>&,
                                                               const std::string& message,
                                                               std::function<void(bool)> completionHandler)
{
    auto alert = kit::AlertController::create(message, "", kit::UIAlertControllerStyleAlert);
    alert->addAction(kit::AlertAction::create("确定", kit::UIAlertActionStyleDefault,
                                              [completionHandler](const auto&) { completionHandler(true); }));
    alert->addAction(kit::AlertAction::create("取消", kit::UIAlertActionStyleCancel,
                                              [completionHandler](const auto&) { completionHandler(false); }));
    presentViewController(alert, true);
}

void WKWebViewController::runJavaScriptTextInputPanelWithPrompt(
    const std::shared_ptr<kit::ModernWebView>&, const std::string&, const std::string&,
    std::function<void(std::optional<std::string>)> completionHandler)
{
    auto alert = kit::AlertController::create("", "", kit::UIAlertControllerStyleAlert);
    alert->addTextField();
    std::weak_ptr<kit::AlertController> weakAlert = alert;
    alert->addAction(kit::AlertAction::create("确定", kit::UIAlertActionStyleDefault,
                                              [completionHandler, weakAlert](const auto&) {
                                                  auto shown = weakAlert.lock();
                                                  if (!shown || shown->textFields().empty()) {
                                                      completionHandler(std::nullopt);
                                                      return;
                                                  }
                                                  completionHandler(shown->textFields().back()->text());
                                              }));
    presentViewController(alert, true);
}

void WKWebViewController::didReceiveScriptMessage(const kit::WebScriptMessage& message)
{
    kit::log::info("接受到JS消息{}", message.description());
    if (message.name == "popToUp") {
        NativeCallReact::shareInstace()->callReactNativePopToUp(std::nullopt);
        kit::log::info("js返回popToUp");
    } else if (message.name == "resetToLogin") {
        NativeCallReact::shareInstace()->callReactNativeShowAccountView();
    }
}

// The floating button.

void WKWebViewController::setUpGlobalButton()
{
    const double width = view()->width();
    const double height = view()->height();
    const kit::Rect frame{width - 40, height / 2 - 20, 100, 100};
    const kit::Rect superFrame{0, 0, width, height};
    std::shared_ptr<GlobalButton> button;
    if (gameType_ == "cp" || gameType_ == "ty") {
        lotteryButton_ = LKLotteryGlobalButton::create(frame, superFrame);
        lotteryButton_->setDelegate(std::static_pointer_cast<GlobalButtonDelegate>(self()));
        button = lotteryButton_;
    } else {
        gameButton_ = LKGameGlobalButton::create(frame, superFrame);
        gameButton_->setDelegate(std::static_pointer_cast<GlobalButtonDelegate>(self()));
        gameButton_->applySpacing(isStatusBarHidden());
        button = gameButton_;
    }
    if (auto app = appDelegate(); app && app->window())
        app->window()->bringSubviewToFront(button);
    GlobalWidth_ = width;
}

void WKWebViewController::removeGlobalButtons()
{
    if (lotteryButton_)
        lotteryButton_->removeFromSuperview();
    lotteryButton_.reset();
    if (gameButton_)
        gameButton_->removeFromSuperview();
    gameButton_.reset();
}

void WKWebViewController::rebuildGlobalButtonIfWidthChanged()
{
    if (!GlobalWidth_ || *GlobalWidth_ == view()->width())
        return;
    if (lotteryButton_)
        lotteryButton_->removeFromSuperview();
    if (gameButton_)
        gameButton_->removeFromSuperview();
    setUpGlobalButton();
}

// Orientation.

void WKWebViewController::setSwipeBackEnabled(bool enabled)
{
    if (auto navigation = navigationController())
        if (auto gesture = navigation->interactivePopGestureRecognizer())
            gesture->setEnabled(enabled);
}

void WKWebViewController::receiverNotification()
{
    switch (kit::Device::currentDevice().orientation()) {
    case kit::UIDeviceOrientationLandscapeRight:
        setIsStatusBarHidden(true);
        _webHiddenNavBar = true;
        layoutBars(true);
        setSwipeBackEnabled(false);
        rebuildGlobalButtonIfWidthChanged();
        return;
    case kit::UIDeviceOrientationLandscapeLeft:
        setIsStatusBarHidden(true);
        layoutBars(true);
        setSwipeBackEnabled(false);
        return;
    case kit::UIDeviceOrientationPortrait:
        if (!_gameModel || _gameModel->blockRotation == 1)
            return;
        setIsStatusBarHidden(false);
        _webHiddenNavBar = _gameModel->webHiddenNavBar;
        layoutBars(*_webHiddenNavBar);
        rebuildGlobalButtonIfWidthChanged();
        return;
    default:
        return;
    }
}

kit::UIInterfaceOrientation WKWebViewController::preferredInterfaceOrientationForPresentation() const
{
    return _blockRotation == 1 ? kit::UIInterfaceOrientationLandscapeRight : kit::UIInterfaceOrientationPortrait;
}

// Appearing and leaving.

void WKWebViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    setSwipeBackEnabled(false);
    if (auto app = appDelegate())
        app->setBlockRotation(_blockRotation.value_or(2));
    if (_blockRotation == 1)
        turnDevice(kit::UIDeviceOrientationLandscapeLeft);
    if (!orientationObserver_) {
        std::weak_ptr<WKWebViewController> weak = self();
        orientationObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
            kit::UIDeviceOrientationDidChangeNotification, nullptr, [weak](const kit::Notification&) {
                if (auto page = weak.lock())
                    page->receiverNotification();
            });
    }
    auto controller = webView()->configuration()->userContentController();
    const auto handler = std::static_pointer_cast<kit::ScriptMessageHandler>(self());
    controller->addScriptMessageHandler(handler, "popToUp");
    controller->addScriptMessageHandler(handler, "resetToLogin");
}

void WKWebViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    removeGlobalButtons();
    setIsStatusBarHidden(false);
    if (auto app = appDelegate())
        app->setBlockRotation(2);
    turnDevice(kit::UIDeviceOrientationPortrait);
    if (orientationObserver_) {
        kit::NotificationCenter::defaultCenter().removeObserver(*orientationObserver_);
        orientationObserver_.reset();
    }
    restoreUserAgent();
    auto controller = webView()->configuration()->userContentController();
    controller->removeScriptMessageHandlerForName("popToUp");
    controller->removeScriptMessageHandlerForName("resetToLogin");
}

void WKWebViewController::viewDidDisappear(bool animated)
{
    BaseViewController::viewDidDisappear(animated);
    removeGlobalButtons();
    if (backReactCallback_)
        backReactCallback_();
}

void WKWebViewController::goBackHome()
{
    kit::MainQueue::async([page = weak_from_this()] { gamepage::leavePage(page); });
}

void WKWebViewController::leftBtnClickWithButton(const std::shared_ptr<kit::Button>&)
{
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}
