#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GApplication GApplication;
typedef struct _GDBusConnection GDBusConnection;

namespace kit {

// Shows notifications through the desktop's notification service, as the app's own (GNotification on
// the app's GApplication, so a shell that supports it can start the app to open one), each with a
// default action: the application action `openAction` with the notification's target text. Main thread.
class DesktopNotifications {
public:
    static constexpr const char* openAction = "open-notification";

    struct Notification {
        std::string title;
        std::string body;
        // Given back to the open action when the member activates the notification.
        std::string target;
    };

    DesktopNotifications(GApplication* application, GDBusConnection* bus);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Asks the notification service what it can do ("actions", "body", "sound"…); `answered` gets the
    // list, empty when there is no service.
    void capabilities(std::function<void(std::vector<std::string>)> answered);
    void show(const Notification& notification);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kit
