/*
 * Runs the app from launch to exit and keeps the state the whole interface shares: orientation,
 * status bar, badge and foreground state. ApplicationMain makes the delegate from a registered
 * factory, launches it and runs the main loop until terminate sets a flag. Device turns and mask
 * changes are both checked against the delegate's mask before turnInterface resizes the key
 * window. The status bar setters and the controller lookup write the same two fields, so the last
 * write wins.
 */
#include "platform/ui/Application.h"

#include <map>

#include "platform/foundation/GlobalQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/URLOpener.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace kit {
namespace {

std::map<std::string, Application::DelegateFactory>& delegateClasses()
{
    // Built on first use, so a registration made while other files' static objects are still being
    // set up finds a working map.
    static std::map<std::string, Application::DelegateFactory> classes;
    return classes;
}

// The interface turns the other way round from the device: the device turned left shows the
// interface landscape right. Orientations without an interface (unknown, face up or down) give unknown.
UIInterfaceOrientation interfaceOrientationFor(UIDeviceOrientation orientation)
{
    switch (orientation) {
    case UIDeviceOrientationPortrait: return UIInterfaceOrientationPortrait;
    case UIDeviceOrientationPortraitUpsideDown: return UIInterfaceOrientationPortraitUpsideDown;
    case UIDeviceOrientationLandscapeLeft: return UIInterfaceOrientationLandscapeRight;
    case UIDeviceOrientationLandscapeRight: return UIInterfaceOrientationLandscapeLeft;
    default: return UIInterfaceOrientationUnknown;
    }
}

}  // namespace

Application& Application::shared()
{
    // Never destroyed, as on the phone: the delegate, window and pages it owns are not torn down at
    // exit, after the process-wide objects they use have gone.
    static Application& application = *new Application;
    return application;
}

std::shared_ptr<Window> Application::keyWindow() const
{
    return Window::keyWindow();
}

unsigned long Application::supportedInterfaceOrientationsForWindow(const std::shared_ptr<Window>& window)
{
    if (auto delegate = this->delegate())
        return delegate->supportedInterfaceOrientationsForWindow(*this, window);
    return UIInterfaceOrientationMaskAllButUpsideDown;
}

void Application::deviceDidTurn(UIDeviceOrientation orientation)
{
    const UIInterfaceOrientation target = interfaceOrientationFor(orientation);
    // Laying the device flat gives unknown here, so the interface keeps its last orientation.
    if (target == UIInterfaceOrientationUnknown || target == interfaceOrientation_)
        return;
    // A refused turn is not remembered as pending; setNeedsUpdateOfSupportedInterfaceOrientations
    // asks the device for its orientation again when the mask changes.
    if ((supportedInterfaceOrientationsForWindow(keyWindow()) & maskOf(target)) == 0) {
        log::debug("application: the interface stays as it is; orientation {} is not allowed", static_cast<long>(target));
        return;
    }
    turnInterface(target);
}

void Application::setNeedsUpdateOfSupportedInterfaceOrientations()
{
    const unsigned long allowed = supportedInterfaceOrientationsForWindow(keyWindow());
    const UIInterfaceOrientation device = interfaceOrientationFor(Device::currentDevice().orientation());
    UIInterfaceOrientation target = UIInterfaceOrientationUnknown;
    // Say the interface is landscape right, the device is turned left and the mask shrinks to
    // portrait: the device's choice (landscape right) fails, the current one fails too, and the
    // loop picks portrait. With a mask of both landscapes the first test passes and nothing turns.
    if (allowed & maskOf(device))
        target = device;
    else if (allowed & maskOf(interfaceOrientation_))
        target = interfaceOrientation_;
    else
        for (auto candidate : {UIInterfaceOrientationPortrait, UIInterfaceOrientationPortraitUpsideDown,
                               UIInterfaceOrientationLandscapeRight, UIInterfaceOrientationLandscapeLeft})
            if (allowed & maskOf(candidate)) {
                target = candidate;
                break;
            }
    if (target == UIInterfaceOrientationUnknown) {
        log::warn("application: the window allows no orientation (mask {}); the interface stays as it is", allowed);
        return;
    }
    if (target != interfaceOrientation_)
        turnInterface(target);
}

void Application::turnInterface(UIInterfaceOrientation orientation)
{
    // Stored before the window is touched, and even without one, so code that runs during the
    // layout below already reads the new orientation.
    interfaceOrientation_ = orientation;
    auto window = keyWindow();
    if (!window)
        return;
    window->setFrame(Screen::mainScreen().bounds());
    window->setSafeAreaInsets(Screen::mainScreen().safeAreaInsets());
    // Layout follows both the frame and the insets, so it works from the new values of each.
    window->layoutIfNeeded();
}

void Application::resetDisplay()
{
    statusBarHidden_ = false;
    statusBarStyle_ = UIStatusBarStyleDefault;
    // Goes to portrait without asking the delegate's mask, unlike the other two ways to turn.
    if (interfaceOrientation_ != UIInterfaceOrientationPortrait)
        turnInterface(UIInterfaceOrientationPortrait);
}

// Status bar.

void Application::setStatusBarStyle(UIStatusBarStyle style)
{
    statusBarStyle_ = style;
    redrawStatusBar();
}

void Application::setStatusBarHidden(bool hidden, UIStatusBarAnimation)
{
    statusBarHidden_ = hidden;
    redrawStatusBar();
}

Rect Application::statusBarFrame() const
{
    const double height = statusBarHidden_ ? 0 : Device::currentDevice().profile().statusBarHeight;
    return {0, 0, Screen::mainScreen().bounds().width(), height};
}

std::shared_ptr<ViewController> Application::statusBarAppearanceController() const
{
    auto window = keyWindow();
    auto controller = window ? window->rootViewController() : nullptr;
    // Walks down to the controller that decides. If the root presents a full-screen controller
    // whose appearance child shows an alert, the walk goes root, presented controller, child, and
    // stops at the child because the alert is not full screen. A full-screen presentation is
    // tested before the child, since it covers the children too.
    while (controller) {
        // Alerts and other partial presentations leave the bar to what lies beneath them.
        auto presented = controller->presentedViewController();
        if (presented && presented->modalPresentationStyle() == UIModalPresentationFullScreen) {
            controller = presented;
            continue;
        }
        auto child = controller->childForStatusBarAppearance();
        // A controller may name itself as the child; without the second test the walk would never
        // end.
        if (!child || child == controller)
            break;
        controller = child;
    }
    return controller;
}

void Application::updateStatusBarAppearance()
{
    auto controller = statusBarAppearanceController();
    // Without a key window or a root controller the last values stay in force.
    if (!controller)
        return;
    statusBarHidden_ = controller->prefersStatusBarHidden();
    statusBarStyle_ = controller->preferredStatusBarStyle();
    redrawStatusBar();
}

void Application::redrawStatusBar()
{
    if (auto window = keyWindow())
        window->invalidate();
}

void Application::setApplicationIconBadgeNumber(long number)
{
    badgeNumber_ = number;
}

// Other apps.

bool Application::canOpenURL(const URL& url)
{
    if (!opener_) {
        log::warn("application: no URL opener is installed; cannot tell whether a {} address on \"{}\" opens",
                  url.scheme(), url.host());
        return false;
    }
    return opener_->canOpenURL(url);
}

void Application::openURL(const URL& url, std::function<void(bool)> userCompletion)
{
    // Wraps the caller's completion so that both paths below tell the observers first and then the
    // caller. The url is captured by value because the answer may come after openURL has returned
    // and the caller's reference has gone.
    auto completion = [this, url, userCompletion = std::move(userCompletion)](bool opened) {
        openedURLs_.notify(url, opened);
        if (userCompletion)
            userCompletion(opened);
    };
    if (!opener_) {
        log::warn("application: no URL opener is installed; a {} address on \"{}\" is not opened", url.scheme(),
                  url.host());
        // Queued rather than called here, so the caller can finish its own work before it hears of
        // the failure.
        MainQueue::async([completion = std::move(completion)] { completion(false); });
        return;
    }
    opener_->openURL(url, std::move(completion));
}

// Life cycle.

void Application::registerDelegateClass(const std::string& name, DelegateFactory factory)
{
    // An empty factory is stored as it is; ApplicationMain then treats the name as if it were not
    // registered.
    delegateClasses()[name] = std::move(factory);
}

void Application::terminate()
{
    // The flag must be set before the task is queued. The other way round, the loop could wake,
    // still read false and go back to waiting.
    terminating_ = true;
    // Wakes a main loop waiting for work, so it sees the flag.
    MainQueue::async([] {});
}

void Application::enterBackground()
{
    if (state_ == UIApplicationStateBackground)
        return;
    // The strong reference is held across both calls, so the same delegate gets the pair even if
    // the first call replaces it. state_ moves before each call, so the delegate reads inactive in
    // the first and background in the second.
    auto delegate = this->delegate();
    state_ = UIApplicationStateInactive;
    if (delegate)
        delegate->applicationWillResignActive(*this);
    state_ = UIApplicationStateBackground;
    if (delegate)
        delegate->applicationDidEnterBackground(*this);
}

void Application::enterForeground()
{
    // Restoring a window that never went to the background does nothing, so a restore during
    // launch cannot report the app active before ApplicationMain does.
    if (state_ != UIApplicationStateBackground)
        return;
    auto delegate = this->delegate();
    state_ = UIApplicationStateInactive;
    if (delegate)
        delegate->applicationWillEnterForeground(*this);
    state_ = UIApplicationStateActive;
    if (delegate)
        delegate->applicationDidBecomeActive(*this);
}

int ApplicationMain(int, char**, const std::string& delegateClassName, const Value& launchOptions)
{
    auto& classes = delegateClasses();
    auto found = classes.find(delegateClassName);
    // A missing name, an empty factory and a factory that gives null all end up as a null
    // delegate, and so return 1 before any application state changes.
    auto delegate = found != classes.end() && found->second ? found->second() : nullptr;
    if (!delegate) {
        log::error("application: no delegate class is registered as \"{}\"; nothing to run", delegateClassName);
        return 1;
    }
    Application& application = Application::shared();
    // delegate_ is weak, so this strong reference is what keeps the delegate alive after this
    // function returns.
    application.ownedDelegate_ = delegate;
    application.delegate_ = delegate;
    // A terminate() that came before (a signal while the app joined the bus) still holds: the loop
    // ends once launching is over.
    application.state_ = UIApplicationStateInactive;
    // Reading the font configuration and opening the first font take tens of milliseconds; done here
    // beside launching, the first screen's text does not wait for them on the main thread.
    GlobalQueue::async([] { measureText("Talvenor 大厅", *Font::systemFont(14)); });
    // Launch options that are not an object are replaced with one, so the delegate can look up
    // keys without checking the type first.
    delegate->didFinishLaunching(application, launchOptions.is_object() ? launchOptions : Value::object());
    application.state_ = UIApplicationStateActive;
    delegate->applicationDidBecomeActive(application);
    MainQueue::runUntil([&application] { return application.terminating_.load(); });
    // Cleared so that a later ApplicationMain in the same process does not leave its loop at once.
    application.terminating_ = false;
    delegate->applicationWillTerminate(application);
    return 0;
}

}  // namespace kit
