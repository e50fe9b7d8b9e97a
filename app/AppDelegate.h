#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/AppShell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/script/ScriptBridgeDelegate.h"
#include "platform/services/BundleUpdater.h"
#include "platform/services/CrashReporterDelegate.h"
#include "platform/services/push/PushService.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

// The application delegate: starts the app (station configuration, the script bridge and its root
// view in a window and a navigation stack, the splash, the crash reporter), owns the orientation
// lock every page obeys, puts up and takes down the splash picture on request, and passes page
// requests on to the script layer; and its push handling (AppDelegatePush.cpp) registers with the push
// service once the script layer gives the key, decides how notifications are presented in front and
// hands every payload to the push script module; its bundle updates (AppDelegateUpdates.cpp) choose the
// bundle each launch runs and look for a newer one once the lobby is drawn. Main thread, except the
// splash handlers, which are called on the posting command's queue and wait for the main queue.
class AppDelegate : public kit::ApplicationDelegate,
                    public AppShell,
                    public kit::ScriptBridgeDelegate,
                    public kit::CrashReporterDelegate,
                    public kit::PushServiceDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // `shippedBundle` is the bundle that comes with the app; an installed update may replace it.
    static std::shared_ptr<AppDelegate> create(std::filesystem::path shippedBundle = {});
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    const std::shared_ptr<kit::Window>& window() const override { return window_; }
    void setWindow(std::shared_ptr<kit::Window> window) { window_ = std::move(window); }
    // 1 locks the interface to landscape right; any other value to portrait. Setting it turns the
    // interface when it no longer allows the current orientation, as the phone does.
    std::int64_t blockRotation() const override { return blockRotation_; }
    void setBlockRotation(std::int64_t lock) override;
    const kit::Value& launchOptions() const { return launchOptions_; }
    // Before launching, in a development run: the bundle comes from a development server at this
    // address (Metro's), in place of the updater's; there are no bundle updates then.
    void useDevelopmentServerBundle(std::string bundleURL) { developmentServerBundle_ = std::move(bundleURL); }
    // Made on first use and kept: the "lauchScreen" picture over the whole screen.
    std::shared_ptr<kit::ImageView> splashImageView();

    bool didFinishLaunching(kit::Application& application, const kit::Value& launchOptions) override;
    unsigned long supportedInterfaceOrientationsForWindow(kit::Application& application,
                                                          const std::shared_ptr<kit::Window>& window) override;
    void applicationWillEnterForeground(kit::Application& application) override;
    // Stops what runs beside the main thread: the script thread and its commands, the watchdog.
    void applicationWillTerminate(kit::Application& application) override;
    std::string sourceURLForBridge(const std::shared_ptr<kit::ScriptBridge>& bridge) override;
    // The lobby's bundle runs again from the start on a new bridge, in the same root page.
    void bridgeWantsReload(const std::shared_ptr<kit::ScriptBridge>& bridge) override;
    // A bridge and its root view for the root page.
    std::shared_ptr<kit::View> makeScriptScreens();
    std::string attachmentForException(const std::string& name, const std::string& reason) override;

    // Push: registration, the token, presentation in front, activation, custom messages.
    void registerJPushWithAppKey(const std::string& appKey) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(kit::Application& application, const std::string& deviceToken) override;
    void willPresentNotification(const kit::PushNotification& notification, std::function<void(long)> completion) override;
    void didReceiveNotificationResponse(const kit::PushNotification& notification, std::function<void()> completion) override;
    void networkDidReceiveMessage(const kit::Notification& notification);

    // Bundle updates: the updater of this app version, made on first use (after launching has read the
    // app version); a check for a newer bundle, at most one an hour unless `now`.
    kit::BundleUpdater& bundleUpdater();
    // The version of the bundle this launch runs; empty before launching chose it. Any thread.
    std::string runningBundleVersion() const;
    void checkForBundleUpdate(bool now = true);

    // The three notification handlers.
    void addSplashImage();
    void closeSplashImage();
    void nativeCallReactPopToUp(const kit::Notification& notification);

protected:
    explicit AppDelegate(std::filesystem::path shippedBundle) : shippedBundle_(std::move(shippedBundle)) {}

private:
    void configureCrashReporter();
    void watchBundleLaunch();
    std::optional<kit::BundleUpdater::Source> updateSource() const;

    std::shared_ptr<kit::Window> window_;
    std::int64_t blockRotation_ = 0;
    kit::Value launchOptions_ = kit::Value::object();
    std::shared_ptr<kit::ImageView> splashImageView_;
    std::shared_ptr<kit::ScriptBridge> bridge_;
    // The root page that holds the script's root view, and the four properties it starts with.
    std::shared_ptr<kit::ViewController> rootPage_;
    kit::Value initialProperties_;
    std::filesystem::path shippedBundle_;
    std::string developmentServerBundle_;
    std::string appVersion_;
    std::vector<kit::NotificationCenter::ObserverToken> observers_;
    std::unique_ptr<kit::BundleUpdater> bundleUpdater_;
    std::atomic<bool> bundleChosen_{false};
    std::optional<std::chrono::steady_clock::time_point> lastUpdateCheck_;
};
