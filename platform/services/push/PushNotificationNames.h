#pragma once

namespace kit {

// What the push script module listens for on the default notification centre. Each carries the
// notification's payload (its user-info dictionary) as the notification's userInfo.
// A remote notification shown while the app is in front.
inline constexpr const char* PushRemoteNotificationArrivedNotification = "TalvenorPushRemoteNotificationArrived";
// A remote notification the member activated.
inline constexpr const char* PushRemoteNotificationOpenedNotification = "TalvenorPushRemoteNotificationOpened";
// A local notification, arrived or activated.
inline constexpr const char* PushLocalNotificationNotification = "TalvenorPushLocalNotification";
// A custom message: a push that is not a notification.
inline constexpr const char* PushCustomMessageNotification = "TalvenorPushCustomMessage";

// The app got its push endpoint (the address its server posts pushes to): userInfo {"endpoint": text}.
inline constexpr const char* PushRegisteredNotification = "TalvenorPushRegistered";

// The push service client's own notification for a custom message, with the message as userInfo.
inline constexpr const char* PushServiceDidReceiveMessageNotification = "kit.PushService.didReceiveMessage";

}  // namespace kit
