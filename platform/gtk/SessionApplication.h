#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _GApplication GApplication;
typedef struct _GDBusConnection GDBusConnection;

namespace kit::gtk {

// The app as the desktop knows it: a GtkApplication (a plain GApplication without a display) with the
// app's id, which it owns on the session bus, so there is one instance per id and the bus can start it
// (D-Bus activation). A second start finds the first and asks it to come to the front. It offers the
// application action "open-notification" (a text target), which the desktop calls when the member
// opens one of the app's notifications. Without a session bus or with an id that is none, the app runs
// alone and off the bus, with one log line. Main thread; the main loop is the app's own.
class SessionApplication {
public:
    enum class Role {
        // Owns the id: the app runs.
        primary,
        // Another instance owns it and was asked to come to the front; this one should stop.
        remote,
        // Not on a bus.
        alone,
    };
    struct Handlers {
        // The desktop or a second start asks for the app.
        std::function<void()> activate;
        // The desktop opens one of the app's notifications, with the target it was shown with.
        std::function<void(const std::string& target)> openNotification;
    };

    static std::unique_ptr<SessionApplication> start(const std::string& appId, Handlers handlers);
    ~SessionApplication();
    SessionApplication(const SessionApplication&) = delete;
    SessionApplication& operator=(const SessionApplication&) = delete;

    Role role() const { return role_; }
    // Null unless primary.
    GApplication* application() const;
    GDBusConnection* bus() const;
    // Runs the calls the bus held for the app while it started it, so a notification that is being
    // opened is known before launching.
    void takeQueuedCalls();

private:
    SessionApplication() = default;

    struct State;
    std::unique_ptr<State> state_;
    Role role_ = Role::alone;
};

}  // namespace kit::gtk
