#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Value.h"
#include "platform/services/LocalNotification.h"

typedef struct _GApplication GApplication;
typedef struct _GDBusConnection GDBusConnection;

namespace kit {

class DesktopNotifications;
class UnifiedPushConnector;

// The kinds of presentation an app asks to be allowed, and those a notification is shown with.
enum PushAuthorizationOptions : long {
    PushAuthorizationOptionBadge = 1,
    PushAuthorizationOptionSound = 2,
    PushAuthorizationOptionAlert = 4,
    PushAuthorizationOptionProvidesAppNotificationSettings = 32,
};
enum PushPresentationOptions : long {
    PushPresentationOptionNone = 0,
    PushPresentationOptionBadge = 1,
    PushPresentationOptionSound = 2,
    PushPresentationOptionAlert = 4,
};

// A notification as the app's delegate sees it: remote (a push) or local, with its payload.
struct PushNotification {
    std::string identifier;
    std::string title;
    std::string body;
    Value userInfo = Value::object();
    bool isRemote = false;
};

// The app's notification delegate: asked how a notification that arrives while the app is in front
// is presented, and told when the member activated one. Main thread.
class PushServiceDelegate {
public:
    virtual ~PushServiceDelegate() = default;
    virtual void willPresentNotification(const PushNotification& notification, std::function<void(long options)> completion) = 0;
    virtual void didReceiveNotificationResponse(const PushNotification& notification, std::function<void()> completion) = 0;
};

// The push service client. Pushes come through UnifiedPush: registration with the first distributor on
// the session bus under the app's bus name, with a token kept in user defaults so the endpoint stays
// the same from run to run. The endpoint is the device token, handed to the application delegate. A
// push's bytes are a remote notification (shown through the desktop's notification service, after
// asking the delegate while the app is in front), a custom message (posted as
// PushServiceDidReceiveMessageNotification), or logged and dropped. Local notifications are presented
// the same way. Without a session bus everything reports itself unavailable in the log. Main thread.
class PushService {
public:
    static PushService& shared();

    // The app as registered on the session bus (its GApplication, the bus, its id) and its name for
    // people; null ones when the app has no bus.
    void attach(GApplication* application, GDBusConnection* bus, std::string appId, std::string appName);
    bool isAvailable() const;
    // Told when the member activates a notification, before the delegate; the app brings its window up.
    void setActivationHandler(std::function<void()> handler) { activationHandler_ = std::move(handler); }

    // Kept and logged; registration uses none of them beyond the log.
    void setup(const Value& launchOptions, const std::string& appKey, const std::string& channel, bool production);
    // Asks the notification service for `types` (PushAuthorizationOptions), which it grants as far as it
    // can, then registers with a distributor; `delegate` presents and handles notifications.
    void registerForRemoteNotificationConfig(long types, std::weak_ptr<PushServiceDelegate> delegate);
    // The token the application delegate was handed, given back to the client.
    void registerDeviceToken(const std::string& token);
    // A remote notification the app handled (presented or opened).
    void handleRemoteNotification(const Value& payload);

    // A push's bytes, as the distributor delivers them.
    void receive(const std::string& bytes);
    void presentLocalNotification(const LocalNotification& notification);
    // The member activated a notification: the target it was shown with (the desktop hands it to the
    // app's open action, also when it starts the app for it). Anyone on the session bus may call that
    // action: a target over maximumNotificationTargetBytes or maximumPushDepth, or not one of the
    // app's, is ignored with a log line.
    void opened(const std::string& target);
    // The launch options' remote notification in a target, when it is one and within those bounds; for
    // a launch that opens it.
    static std::optional<Value> remotePayloadOf(const std::string& target);

    std::optional<std::string> deviceToken() const { return deviceToken_; }
    long grantedTypes() const { return grantedTypes_; }
    std::uint64_t handledRemoteNotifications() const { return handled_; }
    // Forgets everything; for tests.
    void reset();

    static constexpr const char* tokenDefaultsKey = "TalvenorUnifiedPushToken";

private:
    PushService() = default;
    void present(PushNotification notification);
    void show(const PushNotification& notification);
    std::string connectorToken();

    std::string appId_;
    std::string appName_;
    std::unique_ptr<UnifiedPushConnector> connector_;
    std::unique_ptr<DesktopNotifications> notifications_;
    std::weak_ptr<PushServiceDelegate> delegate_;
    std::function<void()> activationHandler_;
    std::optional<std::string> deviceToken_;
    long grantedTypes_ = 0;
    std::uint64_t handled_ = 0;
    GRef<GDBusConnection> bus_;
};

}  // namespace kit
