#include "app/AppDelegate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/AppPageOpener.h"
#include "bridge/ReactNativeModule.h"
#include "common/BuiltinSite.h"
#include "common/NativeCallReact.h"
#include "common/NotificationNames.h"
#include "pages/AppInvokeModel.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/ScriptRootView.h"
#include "platform/services/CrashReporter.h"
#include "platform/services/LocalNotifications.h"
#include "platform/services/PushNotificationQueue.h"
#include "platform/services/SplashScreen.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Screen.h"

namespace {

// Start-up cannot go on without its station configuration: say which file and key, and stop with
// the conventional "configuration error" status.
[[noreturn]] void stopStartUp(const std::string& message)
{
    kit::log::error("{}", message);
    std::fprintf(stderr, "talvenor: %s\n", message.c_str());
    // std::exit runs static destructors but does not unwind the stack, so the locals of a launch
    // in progress are not destroyed.
    std::exit(78);
}

// Returns only when the key could be read; otherwise the process ends here, so callers need no
// check of their own.
std::string requiredInfoText(const kit::InfoDictionary& info, const char* key)
{
    auto value = info.string(key);
    if (!value)
        stopStartUp(value.error());
    return value.value();
}

// "builtin" names the builtin site, which talvenor run starts before launching.
std::string siteAddress(const std::string& domainOwn)
{
    if (domainOwn != "builtin")
        return domainOwn;
    const auto site = BuiltinSite::installed();
    // No installed site and a site without an address both become an empty string, so the one test
    // below covers both. The launch then goes on with the literal word as the address.
    const std::string address = site ? site->address() : std::string();
    if (address.empty()) {
        kit::log::error("domainOwn is \"builtin\" but the builtin site is not running; the lobby gets \"builtin\"");
        return domainOwn;
    }
    return address;
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::create(std::filesystem::path shippedBundle)
{
    ReactNativeModule::setPageOpener(std::make_shared<AppPageOpener>());
    // The constructor is protected, which rules out make_shared. A shared_ptr must own the object
    // before launching, because shared_from_this throws without one.
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(shippedBundle)));
}

AppDelegate::~AppDelegate()
{
    // Push registration adds its tokens to the same list, so this loop removes those observers
    // too.
    for (const auto token : observers_)
        kit::NotificationCenter::defaultCenter().removeObserver(token);
}

std::shared_ptr<kit::View> AppDelegate::makeScriptScreens()
{
    bridge_ = kit::ScriptBridge::create(weak_from_this(), launchOptions_);
    auto rootView = kit::ScriptRootView::create(bridge_, "TALVENOR", initialProperties_);
    rootView->setBackgroundColor(kit::Color{1, 1, 1, 1});
    NativeCallReact::shareInstace()->setBridge(rootView->bridge());
    return rootView;
}

void AppDelegate::bridgeWantsReload(const std::shared_ptr<kit::ScriptBridge>& bridge)
{
    if (bridge != bridge_ || !rootPage_)
        return;
    kit::log::info("AppDelegate: reloading the script bundle");
    // The old bridge goes with its root view; the new one starts from the bundle's beginning.
    auto old = std::exchange(bridge_, nullptr);
    auto oldView = rootPage_->view();
    auto newView = makeScriptScreens();
    if (auto parent = oldView ? oldView->superview() : nullptr) {
        const auto& siblings = parent->subviews();
        const auto at = static_cast<size_t>(std::find(siblings.begin(), siblings.end(), oldView) - siblings.begin());
        newView->setFrame(oldView->frame());
        parent->insertSubview(newView, at);
        oldView->removeFromSuperview();
    }
    rootPage_->setView(newView);
    old->invalidate();
}

bool AppDelegate::didFinishLaunching(kit::Application& application, const kit::Value& launchOptions)
{
    launchOptions_ = launchOptions;
    blockRotation_ = 2;
    application.setStatusBarStyle(kit::UIStatusBarStyleLightContent);

    auto& center = kit::NotificationCenter::defaultCenter();
    std::weak_ptr<AppDelegate> weak = shared_from_this();
    observers_.push_back(center.addObserver(Notification_ADD_SPLASH_SCREEN, nullptr, [weak](const kit::Notification&) {
        if (auto self = weak.lock())
            self->addSplashImage();
    }));
    observers_.push_back(center.addObserver(Notification_CLOSE_SPLASH_SCREEN, nullptr, [weak](const kit::Notification&) {
        if (auto self = weak.lock())
            self->closeSplashImage();
    }));
    observers_.push_back(center.addObserver(nativeCallReactNotification, nullptr, [weak](const kit::Notification& n) {
        if (auto self = weak.lock())
            self->nativeCallReactPopToUp(n);
    }));

    // Local notifications are presented as remote ones are, through the push service.
    kit::LocalNotifications::shared()->setObserver(
        [](const kit::LocalNotification& notification) { kit::PushService::shared().presentLocalNotification(notification); });

    // The script layer's legacy WebView pages find the shared AppInvokeModel in every document.
    kit::ScriptWebView::setContextHook(AppInvokeModel::getInstance());

    const auto& info = kit::InfoDictionary::main();
    const std::string stationCode = requiredInfoText(info, "stationCode");
    const std::string domainOwn = siteAddress(requiredInfoText(info, "domainOwn"));
    const std::string phoneId = kit::Device::currentDevice().identifierForVendor();
    appVersion_ = requiredInfoText(info, "CFBundleShortVersionString");
    const kit::Value initialProperties = {
        {"stationCode", stationCode}, {"domainOwn", domainOwn}, {"phoneId", phoneId}, {"appVersion", appVersion_}};
    if (developmentServerBundle_.empty())
        watchBundleLaunch();

    initialProperties_ = initialProperties;
    rootPage_ = kit::ViewController::create();
    rootPage_->setView(makeScriptScreens());

    window_ = kit::Window::create(kit::Screen::mainScreen().bounds());
    auto navigation = kit::NavigationController::create(rootPage_);
    navigation->setNavigationBarHidden(true);
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();

    if (launchOptions_.is_object()) {
        const auto remote = launchOptions_.find(kit::UIApplicationLaunchOptionsRemoteNotificationKey);
        if (remote != launchOptions_.end())
            kit::PushNotificationQueue::shared().insertAtFront(*remote);
    }

    kit::SplashScreen::show();
    configureCrashReporter();
    return true;
}

void AppDelegate::setBlockRotation(std::int64_t lock)
{
    // Only crossing the boundary of 1 alters the mask: 2 to 1 turns to landscape and counts as a
    // change, while 2 to 0 stays portrait and does not.
    const bool changes = (lock == 1) != (blockRotation_ == 1);
    // Stored before the application is told, since its orientation query reads this field.
    blockRotation_ = lock;
    auto& application = kit::Application::shared();
    if (changes && application.delegate().get() == this)
        application.setNeedsUpdateOfSupportedInterfaceOrientations();
}

unsigned long AppDelegate::supportedInterfaceOrientationsForWindow(kit::Application&, const std::shared_ptr<kit::Window>&)
{
    return blockRotation_ == 1 ? kit::UIInterfaceOrientationMaskLandscapeRight : kit::UIInterfaceOrientationMaskPortrait;
}

void AppDelegate::applicationWillEnterForeground(kit::Application& application)
{
    application.setApplicationIconBadgeNumber(0);
    kit::LocalNotifications::shared()->cancelAll();
    // Passing false applies the hourly limit. It also skips the check as long as no earlier call
    // has recorded a check time, so a return to the foreground never makes the first one.
    checkForBundleUpdate(false);
}

void AppDelegate::applicationWillTerminate(kit::Application&)
{
    // The bridge is null when the app ends before launching got as far as creating it.
    if (bridge_)
        bridge_->invalidate();
    kit::CrashReporter::stop();
}

std::string AppDelegate::sourceURLForBridge(const std::shared_ptr<kit::ScriptBridge>&)
{
    if (!developmentServerBundle_.empty())
        return developmentServerBundle_;
    const auto bundle = bundleUpdater().currentBundle();
    bundleChosen_ = true;
    return bundle.string();
}

std::string AppDelegate::attachmentForException(const std::string& name, const std::string& reason)
{
    kit::CrashReporter::reportException(name, reason);
    return "exceptionInfo:\nname:" + name + "\nreason:" + reason;
}

void AppDelegate::configureCrashReporter()
{
    kit::CrashReporterConfiguration configuration;
    configuration.unexpectedTerminationDetection = true;
    configuration.reportLogLevel = 2;
    configuration.blockMonitorEnabled = true;
    configuration.blockMonitorTimeout = 5.0;
    configuration.delegate = shared_from_this();
    configuration.channel = "release";
    // Without an app id the configuration above is dropped and the app runs on without a reporter.
    const auto appId = kit::CrashReporter::appIdFromInfo(kit::InfoDictionary::main());
    if (!appId) {
        kit::log::warn("crash reporter not started: {}", appId.error());
        return;
    }
    if (auto started = kit::CrashReporter::start(appId.value(), configuration); !started)
        kit::log::warn("crash reporter not started: {}", started.error());
}

// The splash picture and page requests.

std::shared_ptr<kit::ImageView> AppDelegate::splashImageView()
{
    // The frame is taken from the screen at first use; later calls return the same view with the
    // same frame.
    if (!splashImageView_) {
        splashImageView_ = kit::ImageView::create(kit::Screen::mainScreen().bounds());
        splashImageView_->setImage(kit::Image::named("lauchScreen"));
    }
    return splashImageView_;
}

void AppDelegate::addSplashImage()
{
    // The caller waits until the block has finished, so capturing a bare this is enough: the
    // observer that called holds a strong reference meanwhile.
    kit::MainQueue::sync([this] {
        auto window = kit::Window::keyWindow();
        auto root = window ? window->rootViewController() : nullptr;
        if (!root) {
            kit::log::warn("addSplashImage: no window to put the splash picture on");
            return;
        }
        auto splash = splashImageView();
        // A splash put back after a close shows again.
        splash->setAlpha(1);
        root->view()->addSubview(splash);
    });
}

void AppDelegate::closeSplashImage()
{
    kit::MainQueue::sync([this] {
        std::weak_ptr<kit::ImageView> splash = splashImageView();
        // The picture fades first and leaves the window only in the completion step, which ignores
        // its flag and so removes the view even if the animation was cut short. The delegate keeps
        // the view, ready for the next addSplashImage().
        kit::View::animate(0.5, [splash] {
            if (auto view = splash.lock())
                view->setAlpha(0);
        }, [splash](bool) {
            if (auto view = splash.lock())
                view->removeFromSuperview();
        });
    });
}

void AppDelegate::nativeCallReactPopToUp(const kit::Notification& notification)
{
    // The page's request travels as the notification's dictionary and goes on unchanged.
    NativeCallReact::shareInstace()->callReactNativePopToUp(notification.userInfo);
}
