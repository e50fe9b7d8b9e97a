#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ObserverSlot.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Orientation.h"

namespace kit {

class ApplicationDelegate;
class URL;
class URLOpener;
class ViewController;
class Window;

enum UIApplicationState : long {
    UIApplicationStateActive = 0,
    UIApplicationStateInactive = 1,
    UIApplicationStateBackground = 2,
};

// The process's application object: its delegate, the interface orientation, the status bar, the
// badge, opening other apps, and the main loop (ApplicationMain). One per process; main thread only.
//
// The status bar has two sources, and the app uses both: the application-level calls
// (setStatusBarHidden, setStatusBarStyle) and the visible controller's preferences, read when a
// controller calls setNeedsStatusBarAppearanceUpdate. The latest of them decides; nothing re-reads
// the controllers on its own (not on push, pop or presentation), so an application-level call stays
// in force until the next explicit update.
class Application {
public:
    static Application& shared();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Held weakly, unless ApplicationMain made it: then the application owns it.
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<Window> keyWindow() const;
    UIApplicationState applicationState() const { return state_; }

    // The interface orientation. It follows the device (Device::setValueForKey) when the delegate's
    // mask for the key window allows it; the key window then takes the turned screen's bounds and
    // safe-area insets and lays out again.
    UIInterfaceOrientation statusBarOrientation() const { return interfaceOrientation_; }
    // The delegate's mask for the window; the phone's default (all but upside down) without one.
    unsigned long supportedInterfaceOrientationsForWindow(const std::shared_ptr<Window>& window);
    // The delegate's mask may have changed: as the phone does, the interface turns to the device's
    // orientation when the mask now allows it, stays when it still allows the current one, and otherwise
    // turns to the first one allowed (portrait, upside down, landscape right, landscape left).
    void setNeedsUpdateOfSupportedInterfaceOrientations();

    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(UIStatusBarStyle style);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    // The bar is drawn at once; the animation is taken for the phone's signature.
    void setStatusBarHidden(bool hidden, UIStatusBarAnimation animation = UIStatusBarAnimationNone);
    // (0, 0, screen width, the profile's status-bar height); the height is 0 while the bar is hidden.
    Rect statusBarFrame() const;
    // Reads hidden and style again from the controller whose status-bar appearance counts: from the
    // key window's root, following full-screen presented controllers and childForStatusBarAppearance.
    void updateStatusBarAppearance();
    std::shared_ptr<ViewController> statusBarAppearanceController() const;

    long applicationIconBadgeNumber() const { return badgeNumber_; }
    void setApplicationIconBadgeNumber(long number);

    // Opening other apps goes through the installed opener; without one nothing opens.
    void setURLOpener(std::shared_ptr<URLOpener> opener) { opener_ = std::move(opener); }
    bool canOpenURL(const URL& url);
    // completion(opened) runs once, on the main thread, never inside the call when no opener is set.
    void openURL(const URL& url, std::function<void(bool)> completion = {});
    // Told of every address opened and whether it opened, when that is known.
    ObserverSlot<const URL&, bool>& openedURLs() { return openedURLs_; }

    // Delegate classes by name, for ApplicationMain. A second registration of a name replaces the first.
    using DelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;
    static void registerDelegateClass(const std::string& name, DelegateFactory factory);
    // Ends the main loop that ApplicationMain runs. Any thread.
    void terminate();

    // Called by the window backend when the window is iconified or restored.
    void enterBackground();
    void enterForeground();

private:
    friend class Device;
    friend int ApplicationMain(int argc, char** argv, const std::string& delegateClassName, const Value& launchOptions);
    Application() = default;

    // From Device: turns the interface to match the device when allowed.
    void deviceDidTurn(UIDeviceOrientation orientation);
    void turnInterface(UIInterfaceOrientation orientation);
    // From Device::useProfile: portrait, status bar shown in its default style.
    void resetDisplay();
    void redrawStatusBar();

    std::weak_ptr<ApplicationDelegate> delegate_;
    std::shared_ptr<ApplicationDelegate> ownedDelegate_;
    std::shared_ptr<URLOpener> opener_;
    ObserverSlot<const URL&, bool> openedURLs_;
    UIApplicationState state_ = UIApplicationStateActive;
    UIInterfaceOrientation interfaceOrientation_ = UIInterfaceOrientationPortrait;
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyleDefault;
    bool statusBarHidden_ = false;
    long badgeNumber_ = 0;
    std::atomic<bool> terminating_ = false;
};

// The phone's entry point: makes the delegate registered under delegateClassName, calls its
// didFinishLaunching with the launch options (an object: what started the app), then runs the main loop until
// Application::terminate(). Gives 0, or 1 (with a log line) when no such delegate class is registered.
int ApplicationMain(int argc, char** argv, const std::string& delegateClassName,
                    const Value& launchOptions = Value::object());

}  // namespace kit
