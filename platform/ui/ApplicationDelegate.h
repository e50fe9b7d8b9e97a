#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Orientation.h"

namespace kit {

// The launch-options key of the remote notification the app was opened from.
inline constexpr char UIApplicationLaunchOptionsRemoteNotificationKey[] = "UIApplicationLaunchOptionsRemoteNotificationKey";

class Application;
class Window;

// What the application asks of the app's own delegate object. Every method has a default, so a
// delegate overrides only what it cares about. Called on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // Once, from ApplicationMain, before the main loop runs; launchOptions is an object.
    virtual bool didFinishLaunching(Application&, const Value& /*launchOptions*/) { return true; }
    // The interface orientations allowed in the window (a null window when there is none): a
    // UIInterfaceOrientationMask. The default is the phone's: all but upside down.
    virtual unsigned long supportedInterfaceOrientationsForWindow(Application&, const std::shared_ptr<Window>&)
    {
        return UIInterfaceOrientationMaskAllButUpsideDown;
    }
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    // Once, from ApplicationMain, when the main loop has ended: the app stops its background work.
    virtual void applicationWillTerminate(Application&) {}
    // The push service gave the app its device token (for UnifiedPush, the endpoint its server posts to).
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const std::string& /*deviceToken*/) {}
};

}  // namespace kit
