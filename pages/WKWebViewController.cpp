/*
 * Puts a game's content into a web view made on demand and answers what that view asks back.
 * loadContent chooses between inline HTML and an address; decideNavigation then lets web addresses
 * go on and cancels others, offering them to another app. loadIssued_, documentArrived_ and
 * markedUserAgent_ together hold the "fg" user agent back until didCommitNavigation reports a
 * document. A new-window request is loaded in the same view, with tappedNewWindowAddress_ carrying
 * the member's tap over to the decision. Script handlers added in viewWillAppear are taken off in
 * viewWillDisappear, which also restores the user agent.
 */
#include "pages/WKWebViewController.h"

#include <utility>

#include "common/AppShell.h"
#include "common/NativeCallReact.h"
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

namespace {

// Appended with no separator and later cut out as the same text, so marking and restoring must go
// on sharing this one constant.
constexpr char userAgentMarker[] = "Browser_Type/Android_APP";
// The base address inline HTML is loaded with: a page of our own that nothing serves.
constexpr char htmlBaseAddress[] = "https://talvenor.invalid/";
// Green and blue are byte values scaled to 0..1: 59 / 255 is about 0.23 and 48 / 255 about 0.19.
constexpr kit::Color systemRed{1.0, 59.0 / 255, 48.0 / 255, 1};

// Spaces and tabs only: a line break stays.
std::string trimSpacesAndTabs(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    // Empty or all blank: without this return, substr would get npos as its start and throw
    // std::out_of_range.
    if (first == std::string::npos)
        return "";
    // For " \tab " first is 2 and the last kept index is 3, so 3 - 2 + 1 = 2 characters remain:
    // "ab".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// Makes a page without a model. The checks on gameModel() below then all fail: no "bc" referer, no
// forced encoding for "fy", no left inset.
std::shared_ptr<WKWebViewController> WKWebViewController::create()
{
    return initWithGameModel(nullptr);
}

std::shared_ptr<WKWebViewController> WKWebViewController::initWithGameModel(std::shared_ptr<GameModel> model)
{
    // std::make_shared cannot reach the protected constructor, hence the plain new.
    return std::shared_ptr<WKWebViewController>(new WKWebViewController(std::move(model)));
}

// Works only once a shared_ptr owns the page, so nothing that calls it, webView() included, may
// run from a constructor. The static cast holds because the object is made as a
// WKWebViewController.
std::shared_ptr<WKWebViewController> WKWebViewController::self()
{
    return std::static_pointer_cast<WKWebViewController>(shared_from_this());
}

// Lazily made parts.

std::shared_ptr<kit::ProgressView> WKWebViewController::makeProgressView() const
{
    auto bar = kit::ProgressView::create();
    // Track and progress share one colour, so the bar is red over its full width at any progress.
    bar->setTrackTintColor(systemRed);
    bar->setProgressTintColor(systemRed);
    return bar;
}

// Makes the web view once, wires this page in as its delegate, puts it into the content view and
// hangs it below the progress bar. Later calls give the same view.
std::shared_ptr<kit::ModernWebView> WKWebViewController::webView()
{
    if (_webView)
        return _webView;
    // Scripts open no windows by themselves (the texts let them): a window needs the member's tap, so an
    // ad's frame cannot put a page of its own in the game's place.
    auto configuration = kit::WebViewConfiguration::create();
    // Without this, video on an iPhone leaves the page for the system's full-screen player.
    configuration->setAllowsInlineMediaPlayback(true);

    auto web = kit::ModernWebView::create({}, configuration);
    web->setNavigationDelegate(std::static_pointer_cast<kit::ModernWebViewNavigationDelegate>(self()));
    // The property exists only from iOS 11 on; "never" keeps the system from adding safe-area
    // insets to the page's scroll view.
    if (gamepage::systemMajorVersion() >= 11)
        web->scrollView().contentInsetAdjustmentBehavior = kit::UIScrollViewContentInsetAdjustmentNever;
    web->setUIDelegate(std::static_pointer_cast<kit::ModernWebViewUIDelegate>(self()));
    // "bc" pages: each main-frame document's request carries its own address as "Referer".
    web->setNavigationRefererIsOwnAddress(isRefererKind());
    web->scrollView().bounces = false;
    web->setBackgroundColor(kit::Color::black());
    web->scrollView().keyboardDismissMode = kit::UIScrollViewKeyboardDismissModeOnDrag;
    hdContentView()->setBackgroundColor(kit::Color::black());
    hdContentView()->addSubview(web);
    // The page owns the web view, which keeps this observer; a strong pointer here would close a
    // cycle and neither would be freed.
    std::weak_ptr<WKWebViewController> weak = self();
    web->estimatedProgressObservers().set([weak](double progress) {
        if (auto page = weak.lock())
            page->observeValueForKeyPath("estimatedProgress", progress);
    });
    // 44 points are left free only when the model's blockRotation is 1 and the screen is notched;
    // in every other case, a missing model included, the web view starts at the left edge.
    const double leftInset = gameModel() && gameModel()->blockRotation == 1 && isNotchedScreen() ? 44 : 0;
    auto bar = progressView();
    // The top follows the bar's bottom edge, so when the bar's height drops to 0 after a load the
    // web view moves up into its place.
    web->makeConstraints([bar, leftInset](kit::ConstraintMaker& make) {
        make.top().equalTo(bar->bottomAnchor());
        make.left().equalToSuperview().offset(leftInset);
        make.bottom().right().equalToSuperview();
    });
    // Stored last: a call to webView() from the set-up above would still find it empty and build a
    // second view.
    _webView = web;
    return _webView;
}

std::shared_ptr<kit::View> WKWebViewController::rightView()
{
    if (!rightButton_) {
        auto button = kit::Button::create();
        // Naming the image for the highlighted state too keeps the icon the same while the button
        // is pressed.
        button->setImage(kit::Image::named("service_w"), kit::ControlStateNormal);
        button->setImage(kit::Image::named("service_w"), kit::ControlStateHighlighted);
        button->titleLabel()->setFont(lightFont14());
        button->setTitleEdgeInsets({0, 4, 0, 0});
        button->setTitle("客服", kit::ControlStateNormal);
        // rightButton_ is typed as a plain view, so all button settings are made through the local
        // pointer first.
        rightButton_ = button;
    }
    return rightButton_;
}

// Page set-up.

void WKWebViewController::didIssueFirstLoad()
{
    if (gameType() == "fg")
        markUserAgent();
}

// Loads the content as HTML or as an address. loadIssued_ is set only on the two paths that really
// start a load; with empty or unusable content it keeps its value, so on a fresh page the user
// agent does not wait for a document that will not come.
void WKWebViewController::loadContent()
{
    // A retry from the placeholder comes through here again, so the placeholder goes before the
    // new load starts.
    removeEmptyView();
    const std::string content = this->content().value_or("");
    // One '<' anywhere makes the content HTML. An address holding a raw '<' would therefore be
    // shown as text; it has to arrive with that character encoded.
    if (content.find('<') != std::string::npos) {
        webView()->loadHTMLString(content, *kit::URL::parse(htmlBaseAddress));
        loadIssued_ = true;
        return;
    }
    if (content.empty())
        return;
    const std::string trimmed = trimSpacesAndTabs(content);
    // For "fy" the plain parse is skipped, so even a well-formed address is percent-encoded. Other
    // kinds are encoded only if the text does not parse as it stands.
    const bool alwaysEncode = gameModel() && gameModel()->key == "fy";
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

// The "fg" marker in the user agent, added while the page is open.

void WKWebViewController::markUserAgent()
{
    // The answer comes later, perhaps after the page has gone; the weak pointer then leaves the
    // defaults and the web view untouched.
    std::weak_ptr<WKWebViewController> weak = self();
    webView()->evaluateJavaScript("navigator.userAgent", [weak](const kit::Value& answer, std::optional<std::string>) {
        auto page = weak.lock();
        if (!page || !answer.is_string())
            return;
        // An answer of "Engine/1" becomes "Engine/1Browser_Type/Android_APP".
        const std::string userAgent = answer.get<std::string>() + userAgentMarker;
        auto defaults = kit::UserDefaults::standard();
        defaults->registerDefaults({{"UserAgent", userAgent}});
        defaults->synchronize();
        page->applyMarkedUserAgent(userAgent);
    });
}

// Reached first from the script's answer and, if the marker had to wait, a second time from
// didCommitNavigation, when the test below no longer holds.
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
    // Must be set before the call below; otherwise applyMarkedUserAgent would store the marker
    // again instead of applying it. It is never reset, so later answers are applied at once.
    documentArrived_ = true;
    // The exchange empties the slot, so a waiting marker is applied on one commit and not again on
    // the next.
    if (auto marked = std::exchange(markedUserAgent_, std::nullopt))
        applyMarkedUserAgent(*marked);
}

// Reads the current user agent, takes the marker out and sets the result. It runs for every kind
// of page as it leaves; where the marker is absent there is nothing to cut.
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
    // Only exactly 1.0 hides the bar; at 0.99 it still shows, and a new load's lower value brings
    // it out of hiding.
    progressView()->setHidden(newValue == 1.0);
    progressView()->setProgress(static_cast<float>(newValue), true);
}

// Loading.

void WKWebViewController::didFinishNavigation(const std::shared_ptr<kit::ModernWebView>& web)
{
    progressView()->setProgress(0, false);
    progressView()->updateConstraints([](kit::ConstraintMaker& make) { make.height().equalTo(0); });
    // A page without a title, or one outside a navigation controller, leaves the bar's title as it
    // was.
    auto title = web->title();
    if (auto navigation = navigationController(); title && navigation)
        navigation->setTitle(*title);
}

void WKWebViewController::didFailProvisionalNavigation(const std::shared_ptr<kit::ModernWebView>&,
                                                       const kit::URLError& error)
{
    progressView()->updateConstraints([](kit::ConstraintMaker& make) { make.height().equalTo(0); });
    // Both codes follow from a load that was stopped on purpose, such as one decideNavigation
    // cancelled to hand its address to another app. The page on screen is still good, so no
    // placeholder covers it.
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
    if (!lotteryButton() && !gameButton())
        setUpGlobalButton();
}

void WKWebViewController::decideNavigation(const kit::WebNavigationAction& action,
                                           std::function<void(kit::WKNavigationActionPolicy)> decisionHandler)
{
    const std::string address = action.request.url.absoluteString();
    // The remembered tap is used up by the next navigation whatever its address, and counts only
    // if the two addresses are equal. With nothing remembered, the comparison with the empty
    // optional is false.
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
    if (gamepage::startsWith(address, "http://") || gamepage::startsWith(address, "https://")) {
        decisionHandler(kit::WKNavigationActionPolicyAllow);
        return;
    }
    // From here on the address is not a web one. The handler is answered once on each path, and
    // here before the hand-off, so the current document stays in place whatever becomes of the
    // address.
    decisionHandler(kit::WKNavigationActionPolicyCancel);
    const std::string rewritten = replaceAll(address, "itmss", "itms-apps");
    const auto other = kit::URL::parse(rewritten);
    if (!other) {
        kit::log::warn("WKWebVC: \"{}\" is not an address; nothing is opened", rewritten);
        return;
    }
    // A load made by createWebViewWithConfiguration may no longer count as a gesture itself, so
    // the tap remembered from the original request is accepted in its place.
    if (handoff::canOpen(*other))
        handoff::openInAnotherApp(*other, action.userGesture || tapped);
}

void WKWebViewController::decidePolicyForNavigationResponse(const std::shared_ptr<kit::ModernWebView>&,
                                                            const kit::WebNavigationResponse&,
                                                            std::function<void(kit::WKNavigationResponsePolicy)> decisionHandler)
{
    // Every response goes on, HTTP error pages included; the load waits until the handler is
    // called.
    decisionHandler(kit::WKNavigationResponsePolicyAllow);
}

std::shared_ptr<kit::ModernWebView> WKWebViewController::createWebViewWithConfiguration(
    const std::shared_ptr<kit::ModernWebView>& web, const std::shared_ptr<kit::WebViewConfiguration>&,
    const kit::WebNavigationAction& action)
{
    // A request that has a target frame needs no window, so there is nothing to load here.
    if (action.hasTargetFrame)
        return nullptr;
    std::string lower = action.request.url.absoluteString();
    // Lowering the copy makes the match ignore case; the request below still uses the address as
    // it came.
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool accepted = lower.find("http://") != std::string::npos || lower.find("https://") != std::string::npos ||
                          lower.find("mailto:") != std::string::npos;
    if (accepted) {
        kit::URLRequest request(action.request.url);
        request.timeoutInterval = 60;
        // Set before loadRequest so that the decision for this load finds it. A request without a
        // gesture clears an older entry. A "mailto:" address takes the same way: decideNavigation
        // cancels it and offers it to another app.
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
    // The script stands still until the handler is called, so the panel's only button must answer
    // it.
    alert->addAction(kit::AlertAction::create("好的", kit::UIAlertActionStyleCancel,
                                              [completionHandler](const auto&) { completionHandler(); }));
    presentViewController(alert, true);
}

void WKWebViewController::runJavaScriptConfirmPanelWithMessage(const std::shared_ptr<kit::ModernWebView>&,
                                                               const std::string& message,
                                                               std::function<void(bool)> completionHandler)
{
    // The message goes in as the alert's title with an empty body. Each button answers the waiting
    // script exactly once: true for the first, false for the cancel button.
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
    // The alert keeps its action and the action keeps this closure; a strong pointer to the alert
    // would make a cycle.
    std::weak_ptr<kit::AlertController> weakAlert = alert;
    alert->addAction(kit::AlertAction::create("确定", kit::UIAlertActionStyleDefault,
                                              [completionHandler, weakAlert](const auto&) {
                                                  auto shown = weakAlert.lock();
                                                  // The script still needs an answer when the alert or
                                                  // its field is gone, and gets an empty one.
                                                  if (!shown || shown->textFields().empty()) {
                                                      completionHandler(std::nullopt);
                                                      return;
                                                  }
                                                  completionHandler(shown->textFields().back()->text());
                                              }));
    presentViewController(alert, true);
}

// The names must match those registered in viewWillAppear; any other message is logged and
// otherwise ignored.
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

void WKWebViewController::didSetUpGlobalButton(const std::shared_ptr<GlobalButton>& button)
{
    if (auto app = appShell(); app && app->window())
        app->window()->bringSubviewToFront(button);
}

// Appearing and leaving.

void WKWebViewController::viewWillAppear(bool animated)
{
    GameContainerController::viewWillAppear(animated);
    lockOrientationAndObserveDevice();
    // webView() makes the view here if nothing has asked for it yet.
    auto controller = webView()->configuration()->userContentController();
    const auto handler = std::static_pointer_cast<kit::ScriptMessageHandler>(self());
    // Each name added here needs its removal in viewWillDisappear, or the page's next appearance
    // would register it a second time.
    controller->addScriptMessageHandler(handler, "popToUp");
    controller->addScriptMessageHandler(handler, "resetToLogin");
}

void WKWebViewController::viewWillDisappear(bool animated)
{
    GameContainerController::viewWillDisappear(animated);
    removeGlobalButtons();
    setIsStatusBarHidden(false);
    if (auto app = appShell())
        app->setBlockRotation(2);
    gamepage::turnDevice(kit::UIDeviceOrientationPortrait);
    stopObservingOrientation();
    // The closure it starts holds the page, so the page may be popped before the script answers.
    restoreUserAgent();
    auto controller = webView()->configuration()->userContentController();
    controller->removeScriptMessageHandlerForName("popToUp");
    controller->removeScriptMessageHandlerForName("resetToLogin");
}

void WKWebViewController::leftBtnClickWithButton(const std::shared_ptr<kit::Button>&)
{
    // Outside a navigation controller the button does nothing.
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}
