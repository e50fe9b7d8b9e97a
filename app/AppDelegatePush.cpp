// The app delegate's push handling.

#include "app/AppDelegate.h"

#include "platform/foundation/Log.h"
#include "platform/services/PushNotificationQueue.h"
#include "platform/services/push/PushNotificationNames.h"

namespace {

// What the registration asks of the notification service: badge, sound, alert and the app's own
// notification settings.
constexpr long registrationTypes = kit::PushAuthorizationOptionBadge | kit::PushAuthorizationOptionSound |
                                   kit::PushAuthorizationOptionAlert |
                                   kit::PushAuthorizationOptionProvidesAppNotificationSettings;

}  // namespace

// Expects launching to have stored its options already; before that, the push service would be set
// up with an empty object.
void AppDelegate::registerJPushWithAppKey(const std::string& appKey)
{
    kit::log::info("JPush appKey: {}", appKey);
    auto& push = kit::PushService::shared();
    push.setup(launchOptions_, appKey, "dev", true);
    push.registerForRemoteNotificationConfig(registrationTypes, shared_from_this());
    // Each registration subscribes again, so a second one hears every custom message twice.
    std::weak_ptr<AppDelegate> weak = shared_from_this();
    // The token joins the launch observers, so the destructor removes this one as well.
    observers_.push_back(kit::NotificationCenter::defaultCenter().addObserver(
        kit::PushServiceDidReceiveMessageNotification, nullptr, [weak](const kit::Notification& notification) {
            if (auto self = weak.lock())
                self->networkDidReceiveMessage(notification);
        }));
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(kit::Application&, const std::string& deviceToken)
{
    kit::PushService::shared().registerDeviceToken(deviceToken);
}

// Handles a notification that arrives while the app is in front. Remote payloads go through the
// push service before they are posted, while local ones are only posted.
void AppDelegate::willPresentNotification(const kit::PushNotification& notification, std::function<void(long)> completion)
{
    auto& center = kit::NotificationCenter::defaultCenter();
    if (notification.isRemote) {
        kit::log::info("iOS 10 APNS 前台收到消息");
        kit::PushService::shared().handleRemoteNotification(notification.userInfo);
        center.post(kit::PushRemoteNotificationArrivedNotification, nullptr, notification.userInfo);
    } else {
        kit::log::info("iOS 10 本地通知 前台收到消息");
        center.post(kit::PushLocalNotificationNotification, nullptr, notification.userInfo);
    }
    // Both kinds ask for the alert alone, so neither sound nor badge is requested here.
    completion(kit::PushPresentationOptionAlert);
}

// Runs when the user acts on a notification. Unlike mere arrival, a remote one is also queued here
// and posted under the "opened" name.
void AppDelegate::didReceiveNotificationResponse(const kit::PushNotification& notification, std::function<void()> completion)
{
    auto& center = kit::NotificationCenter::defaultCenter();
    if (notification.isRemote) {
        kit::log::info("iOS 10 APNS 消息事件回调");
        kit::PushService::shared().handleRemoteNotification(notification.userInfo);
        // Queued before the post, so an observer that looks in the queue when notified already
        // finds the payload.
        kit::PushNotificationQueue::shared().insertAtFront(notification.userInfo);
        center.post(kit::PushRemoteNotificationOpenedNotification, nullptr, notification.userInfo);
    } else {
        kit::log::info("iOS 10 本地通知 消息事件回调");
        // Local notifications use the same name here as on arrival, so observers cannot tell the
        // two apart by name.
        center.post(kit::PushLocalNotificationNotification, nullptr, notification.userInfo);
    }
    // Called last, once the posts above have been made.
    completion();
}

// Reposts the push service's message under the name for custom messages, passing on only its
// dictionary.
void AppDelegate::networkDidReceiveMessage(const kit::Notification& notification)
{
    kit::NotificationCenter::defaultCenter().post(kit::PushCustomMessageNotification, nullptr, notification.userInfo);
}
