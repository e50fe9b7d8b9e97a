#pragma once

// Names posted on the default notification centre, with no object unless said otherwise.
// Put the splash picture back over the app (posted by the addSplashImage command).
inline constexpr const char* Notification_ADD_SPLASH_SCREEN = "Notification_ADD_SPLASH_SCREEN";
// Fade the splash picture out (posted by the closeSplashImage command).
inline constexpr const char* Notification_CLOSE_SPLASH_SCREEN = "Notification_CLOSE_SPLASH_SCREEN";
// A page of the script layer's web view asks to go somewhere; the object is
// {"method": "nativeEvent", "messageId": …}, sent on to the script layer as "nativeEvent".
inline constexpr const char* nativeCallReactNotification = "nativeCallReact";
