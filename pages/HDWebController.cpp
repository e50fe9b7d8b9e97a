#include "pages/HDWebController.h"

#include <functional>
#include <map>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/AppShell.h"
#include "common/Colors.h"
#include "common/ScreenGeometry.h"
#include "pages/GamePageSupport.h"
#include "pages/HandOff.h"
#include "platform/foundation/DataURL.h"
#include "platform/foundation/GlobalQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/ui/layout/ConstraintMaker.h"
#include "platform/web/UserGesture.h"
#include "platform/web/WebEngine.h"

using gamepage::putUpNetworkPlaceholder;
using gamepage::systemMajorVersion;

namespace {

// The base address inline HTML is loaded with: a page of our own that nothing serves.
constexpr char htmlBaseAddress[] = "https://talvenor.invalid/";

// What the page's scripts find in every document: "AppInvokeModel" and "CallNative". Answers are
// given in the page itself, so its scripts never wait for this process; the rest runs on the main queue.
kit::ScriptPageObjects pageObjectsFor(const std::shared_ptr<GameModel>& model, const std::string& content)
{
    kit::ScriptPageObjects objects;
    const std::string gameAddress = content.find('<') != std::string::npos ? htmlBaseAddress : content;
    objects.objects = {JavaScriptModel::pageObject(model, gameAddress), BGScriptModel::pageObject()};
    objects.logExceptions = true;
    objects.consoleLogProperty = true;
    return objects;
}
constexpr char rechargeTitle[] = "快速充值";

// The largest picture read for saving, from an address or a data: address.
constexpr std::size_t maximumPictureBytes = kit::Image::maximumDataBytes;

// Addresses that name something on this machine or inside the page are never handed to the system.
constexpr std::array<std::string_view, 6> localSchemes = {"file", "about", "data", "javascript", "blob", "filesystem"};

// Saving asks the photo library first: a refusal ends it silently, an open question is asked once.
void savePicture(std::string data, kit::ImagePtr picture, std::weak_ptr<HDWebController> weakPage)
{
    auto library = kit::PhotoLibrary::shared();
    auto finished = [weakPage, picture](kit::Result<std::filesystem::path> saved) {
        if (auto page = weakPage.lock())
            page->imageSaveFinishedWithImage(picture, saved ? std::nullopt : std::optional(saved.error()));
    };
    switch (library->authorizationStatus()) {
    case kit::PHAuthorizationStatusRestricted:
    case kit::PHAuthorizationStatusDenied:
        return;
    case kit::PHAuthorizationStatusNotDetermined:
        library->requestAuthorization([library, data = std::move(data), finished](kit::PHAuthorizationStatus status) {
            if (status == kit::PHAuthorizationStatusAuthorized)
                library->saveImageData(data, finished);
        });
        return;
    default:
        library->saveImageData(std::move(data), finished);
    }
}

}  // namespace

std::shared_ptr<HDWebController> HDWebController::create()
{
    return initWithGameModel(nullptr);
}

std::shared_ptr<HDWebController> HDWebController::initWithGameModel(std::shared_ptr<GameModel> model)
{
    return std::shared_ptr<HDWebController>(new HDWebController(std::move(model)));
}

HDWebController::~HDWebController()
{
    // The floating button and the device's turns are let go by the base.
    stopTimer();
}

std::shared_ptr<HDWebController> HDWebController::self()
{
    return std::static_pointer_cast<HDWebController>(shared_from_this());
}

// Lazily made parts.

std::shared_ptr<kit::ProgressView> HDWebController::makeProgressView() const
{
    auto bar = kit::ProgressView::create(kit::Rect{});
    bar->setTrackTintColor(kit::Color::white());
    bar->setProgressTintColor(colorFromHex("#FF9B39", 1.0));
    return bar;
}

std::shared_ptr<kit::LegacyWebView> HDWebController::webView()
{
    if (_webView)
        return _webView;
    auto bar = progressView();
    auto web = kit::LegacyWebView::create();
    web->setBackgroundColor(kit::Color::black());
    web->scrollView().bounces = false;
    web->setAllowsInlineMediaPlayback(true);
    web->setScalesPageToFit(true);
    web->setMultipleTouchEnabled(true);
    web->setUserInteractionEnabled(true);
    web->scrollView().scrollEnabled = true;
    web->setContentMode(kit::ContentMode::scaleAspectFit);
    unsigned long detected = kit::UIDataDetectorTypeLink | kit::UIDataDetectorTypeAddress |
                             kit::UIDataDetectorTypeCalendarEvent;
    if (systemMajorVersion() >= 10)
        detected |= kit::UIDataDetectorTypeShipmentTrackingNumber | kit::UIDataDetectorTypeFlightNumber |
                    kit::UIDataDetectorTypeLookupSuggestion;
    web->setDataDetectorTypes(detected);
    web->setDelegate(std::static_pointer_cast<kit::LegacyWebViewDelegate>(self()));
    web->setPageObjects(pageObjectsFor(gameModel(), content().value_or("")));
    hdContentView()->addSubview(web);
    web->makeConstraints([bar](kit::ConstraintMaker& make) {
        make.top().equalTo(bar->bottomAnchor());
        make.left().right().bottom().equalToSuperview();
    });
    _webView = web;
    return _webView;
}

// Page scripts' objects.

void HDWebController::didCreateJavaScriptContext(const std::shared_ptr<kit::LegacyWebView>&,
                                                 const std::shared_ptr<kit::ScriptContext>& context)
{
    jsContext_ = context;
    appInvokeModel_ = JavaScriptModel::create();
    appInvokeModel_->setController(weak_from_this());
    appInvokeModel_->setJsContext(jsContext_);
    callNative_ = BGScriptModel::create();
    callNative_->setController(weak_from_this());
    callNative_->setJsContext(jsContext_);
}

void HDWebController::pageObjectCalled(const std::shared_ptr<kit::LegacyWebView>&, std::uint64_t contextSerial,
                                       const std::string& object, const std::string& method, const kit::Value& arguments)
{
    if (!jsContext_ || jsContext_->serial() != contextSerial) {
        kit::log::info("HDWebVC: {}.{} came from a document that is gone; ignored", object, method);
        return;
    }
    const kit::Value argument = arguments.empty() ? kit::Value() : arguments[0];
    const std::map<std::string, std::function<void()>> calls = {
        {"AppInvokeModel.popToUp", [&] { appInvokeModel_->popToUp(); }},
        {"AppInvokeModel.resetToLogin", [&] { appInvokeModel_->resetToLogin(); }},
        {"AppInvokeModel.resetToAccount", [&] { appInvokeModel_->resetToAccount(); }},
        {"AppInvokeModel.popToHome", [&] { appInvokeModel_->popToHome(); }},
        {"AppInvokeModel.pushToService", [&] { appInvokeModel_->pushToService(); }},
        {"AppInvokeModel.weakUpThirdApp", [&] { appInvokeModel_->weakUpThirdApp(argument); }},
        {"CallNative.closeGame", [&] { callNative_->closeGame(); }},
    };
    const auto found = calls.find(object + "." + method);
    if (found == calls.end()) {
        kit::log::warn("HDWebVC: the page called {}.{}, which no page object offers; ignored", object, method);
        return;
    }
    found->second();
}

// Loading.

namespace {

// What a log line may show of the page's content: an address without its query values, or only how
// much HTML there is.
std::string contentForLog(const std::string& content)
{
    if (const auto address = kit::URL::parse(content))
        return address->forLog();
    return fmt::format("({} bytes of {})", content.size(), content.find('<') != std::string::npos ? "HTML" : "text");
}

}  // namespace

void HDWebController::loadContent()
{
    removeEmptyView();
    const std::string content = this->content().value_or("");
    kit::log::info("=============_content========{}", contentForLog(content));
    auto web = webView();
    if (content.find('<') != std::string::npos) {
        web->loadHTMLString(content, *kit::URL::parse(htmlBaseAddress));
    } else if (!content.empty()) {
        // Everything outside the query set is encoded, an existing "%" and "#" included.
        const std::string encoded = kit::percentEncode(content, kit::URLQueryAllowedCharacters);
        if (auto address = kit::URL::parse(encoded))
            web->loadRequest(kit::URLRequest(*address));
        else
            kit::log::warn("HDWebVC: the content \"{}\" does not make an address (expected an absolute address or "
                           "HTML text); nothing is loaded",
                           content);
    }
    auto press = kit::LongPressGestureRecognizer::create();
    press->setMinimumPressDuration(0.3);
    press->addTarget(self(), &HDWebController::longPressedWithRecognizer);
    press->setDelegate(std::static_pointer_cast<kit::GestureRecognizerDelegate>(self()));
    web->addGestureRecognizer(press);
}

bool HDWebController::shouldStartLoadWithRequest(const std::shared_ptr<kit::LegacyWebView>&,
                                                 const kit::URLRequest& request, kit::UIWebViewNavigationType)
{
    const std::string address = request.url.absoluteString();
    kit::log::info("HDWebVC_url__{}", request.url.forLog());
    if (address.empty()) {
        kit::log::warn("HDWebVC: a navigation without an address is refused");
        return false;
    }
    if (gamepage::startsWith(address, "http://") || gamepage::startsWith(address, "https://"))
        return true;

    const std::string rewritten = gamepage::replaceAll(address, "itmss", "itms-apps");
    const auto other = kit::URL::parse(rewritten);
    bool opens = false;
    if (!other) {
        kit::log::warn("HDWebVC: \"{}\" is not an address; nothing is opened", rewritten);
    } else if (std::find(localSchemes.begin(), localSchemes.end(), other->scheme()) != localSchemes.end()) {
        kit::log::info("HDWebVC: a {}: address is local and is not handed to the system", other->scheme());
    } else {
        opens = handoff::canOpen(*other);
    }
    if (opens) {
        handoff::openInAnotherApp(*other, kit::isHandlingUserGesture());
        return false;
    }
    if (title() == rechargeTitle && rewritten != "about:blank")
        showToast("无法启动APP");
    return false;
}

void HDWebController::webViewDidStartLoad(const std::shared_ptr<kit::LegacyWebView>&)
{
    if (!lotteryButton() && !gameButton() && _webView)
        setUpGlobalButton();
    auto bar = progressView();
    bar->setProgress(0, true);
    bar->updateConstraints([](kit::ConstraintMaker& make) { make.height().equalTo(2); });
    hasLoadFinish_ = false;
    // One animation at a time: a load that starts before the last one finished takes over.
    stopTimer();
    const double interval = systemMajorVersion() >= 10 ? 0.01667 : 1.0;
    std::weak_ptr<HDWebController> weak = self();
    timer_ = kit::MainQueue::every(interval, [weak] {
        if (auto page = weak.lock())
            page->countDown();
    });
}

void HDWebController::countDown()
{
    auto bar = progressView();
    float progress = static_cast<float>(bar->progress());
    if (hasLoadFinish_) {
        if (progress >= 1.0f) {
            bar->updateConstraints([](kit::ConstraintMaker& make) { make.height().equalTo(0); });
            stopTimer();
        } else {
            bar->setProgress(progress + 0.1f);
        }
        return;
    }
    progress += 0.05f;
    if (progress >= 0.95f)
        progress = 0.95f;
    bar->setProgress(progress);
}

void HDWebController::stopTimer()
{
    if (timer_)
        timer_->cancel();
    timer_.reset();
}

void HDWebController::webViewDidFinishLoad(const std::shared_ptr<kit::LegacyWebView>&)
{
    hasLoadFinish_ = true;
    kit::WebEngine::shared().removeAllCachedResponses();
    auto defaults = kit::UserDefaults::standard();
    defaults->setInteger("WebKitCacheModelPreferenceKey", 0);
    defaults->setBool("WebKitDiskImageCacheEnabled", false);
    defaults->setBool("WebKitOfflineWebApplicationCacheEnabled", false);
    defaults->synchronize();
}

void HDWebController::didFailLoadWithError(const std::shared_ptr<kit::LegacyWebView>&, const kit::URLError& error)
{
    // A cancelled load and a refused navigation are no failures the user needs to see.
    if (error.code == kit::NSURLErrorCancelled || error.code == kit::WebKitErrorFrameLoadInterruptedByPolicyChange)
        return;
    kit::log::warn("HDWebVC: the load failed: {} {} {}", error.domain, error.code, error.description);
    putUpNetworkPlaceholder(*this, error.description);
}

void HDWebController::webViewWebContentProcessDidTerminate(const std::shared_ptr<kit::LegacyWebView>&,
                                                           kit::WebProcessTermination reason)
{
    // Never a white page: the placeholder's retry loads the content in a new web process.
    kit::log::warn("HDWebVC: the page's web process went away: {}", kit::describe(reason));
    putUpNetworkPlaceholder(*this, kit::describe(reason));
}


// Long press and picture saving.

void HDWebController::longPressedWithRecognizer(const std::shared_ptr<kit::LongPressGestureRecognizer>& recognizer)
{
    if (!recognizer || recognizer->state() != kit::GestureState::began)
        return;
    auto web = std::dynamic_pointer_cast<kit::LegacyWebView>(recognizer->view());
    if (!web)
        return;
    const kit::Point point = recognizer->locationInView(web.get());
    const std::string source =
        web->stringByEvaluatingJavaScriptFromString(fmt::format("document.elementFromPoint({:f}, {:f}).src", point.x, point.y));
    if (source.empty())
        return;
    if (kit::isDataURL(source)) {
        // A picture a game drew (a canvas's PNG): its bytes are in the address. The address can be
        // megabytes long, so the log shows only what it holds.
        kit::log::info("{} ({} characters)", source.substr(0, std::min<std::size_t>(source.find(','), 64)), source.size());
        readDataPicture(std::move(source));
        return;
    }
    const auto address = kit::URL::parse(source);
    if (!address) {
        kit::log::info("HDWebVC: the pressed picture's source is not an address; nothing to save");
        return;
    }
    // Picture addresses carry tokens in their queries as page addresses do.
    const std::string shown = address->forLog();
    kit::log::info("{}", shown);
    if (address->scheme() == "blob") {
        kit::log::info("HDWebVC: the pressed picture at {} lives only inside the page and cannot be read from here; "
                       "nothing to save",
                       shown);
        return;
    }
    if (!address->isHTTP()) {
        kit::log::info("HDWebVC: the pressed picture at {} is not read; expected an http or https address", shown);
        return;
    }
    // Read and decoded off the main thread, bounded in bytes (a longer answer stops at once) and in
    // pixels; the sheet goes up on the main queue once the picture is here.
    std::weak_ptr<HDWebController> weak = self();
    kit::URLRequest request(*address);
    request.maximumBodyBytes = maximumPictureBytes;
    auto task = kit::URLSession::shared()->dataTask(
        std::move(request),
        [weak, shown](std::string data, std::optional<kit::HTTPURLResponse> response, std::optional<kit::URLError> error) {
            if (error) {
                kit::log::info("HDWebVC: the pressed picture at {} could not be read: {}", shown, error->description);
                return;
            }
            if (response && (response->statusCode < 200 || response->statusCode >= 300)) {
                kit::log::info("HDWebVC: the pressed picture at {} answered {}; nothing to save", shown,
                               response->statusCode);
                return;
            }
            if (data.empty()) {
                kit::log::info("HDWebVC: the pressed picture at {} is empty; nothing to save", shown);
                return;
            }
            decodePicture(weak, std::move(data));
        });
    task->resume();
}

void HDWebController::readDataPicture(std::string source)
{
    // Decoded off the main thread, and refused from its length alone when it could be too large.
    kit::GlobalQueue::async([weak = std::weak_ptr<HDWebController>(self()), source = std::move(source)] {
        auto decoded = kit::decodeDataURL(source, maximumPictureBytes);
        if (!decoded) {
            kit::log::info("HDWebVC: the pressed picture's data: address is not read: {}; nothing to save", decoded.error());
            return;
        }
        decodePicture(weak, std::move(decoded.value().bytes));
    });
}

void HDWebController::decodePicture(std::weak_ptr<HDWebController> weak, std::string data)
{
    // Why a picture is refused (too large to show, or no picture at all) is the decoder's log line.
    kit::Image::decode(std::move(data), [weak](kit::ImagePtr picture, std::string data) {
        auto page = weak.lock();
        if (!page)
            return;
        if (!picture) {
            kit::log::info("HDWebVC: the pressed picture cannot be shown; nothing to save");
            return;
        }
        page->offerToSavePicture(std::move(data), std::move(picture));
    });
}

void HDWebController::offerToSavePicture(std::string data, kit::ImagePtr picture)
{
    auto sheet = kit::AlertController::create(std::nullopt, std::nullopt, kit::UIAlertControllerStyleActionSheet);
    std::weak_ptr<HDWebController> weak = self();
    sheet->addAction(kit::AlertAction::create(
        "保存图片到手机", kit::UIAlertActionStyleDefault,
        [weak, data = std::move(data), picture](const auto&) { savePicture(data, picture, weak); }));
    sheet->addAction(kit::AlertAction::create("取消", kit::UIAlertActionStyleDefault));
    presentViewController(sheet, true);
}

void HDWebController::imageSaveFinishedWithImage(const kit::ImagePtr&, const std::optional<std::string>&) {}

// The floating button.

void HDWebController::sweepStrayGlobalButtons()
{
    if (auto app = appShell(); app && app->window()) {
        for (const auto& subview : std::vector(app->window()->subviews())) {
            if (std::dynamic_pointer_cast<LKGameGlobalButton>(subview))
                subview->removeFromSuperview();
        }
    }
}

// Appearing and leaving.

void HDWebController::viewWillAppear(bool animated)
{
    GameContainerController::viewWillAppear(animated);
    // The web view goes when the page disappears; a page the user comes back to (another page was
    // pushed over it and popped) shows its content again instead of an empty page.
    if (!_webView)
        loadContent();
    lockOrientationAndObserveDevice();
}

void HDWebController::viewWillDisappear(bool animated)
{
    GameContainerController::viewWillDisappear(animated);
    // Off screen the page neither hears the device nor animates; the turn back to portrait below is
    // not for this page.
    stopObservingOrientation();
    stopTimer();
    removeGlobalButtons();
    setIsStatusBarHidden(false);
    if (_webView) {
        _webView->removeFromSuperview();
        _webView.reset();
    }
    if (auto app = appShell())
        app->setBlockRotation(2);
    gamepage::turnDevice(kit::UIDeviceOrientationPortrait);
}

void HDWebController::leftBtnClickWithButton(const std::shared_ptr<kit::Button>&)
{
    if (title() == rechargeTitle)
        return;
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}
