#pragma once

#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

class Trace;

namespace kit::gtk {
class GtkHostWindow;
}

// The shell driven from outside, in development runs only: the interface org.talvenor.Control1 on the
// app's bus name, at its object path (/org/talvenor/Lobby for org.talvenor.Lobby). It touches, turns
// and photographs the app through the same entry points a user's touches and the tour use, and tells
// what is on screen:
//   Tap(x, y), Drag(x1, y1, x2, y2)      points of the window; each returns once the finger is lifted
//   Key(name)                            left, right, up, down, enter, space or escape, "shift+" allowed
//   Rotate(orientation) -> interface     portrait, landscape (landscape-left), landscape-right, upside-down
//   Screenshot(path)                     the window as PNG at the screen's scale
//   Tree() -> JSON                       the key window's views: class, frame, text, hidden, subviews
//   NavigationStack() -> JSON            the root navigation stack and what it presents
//   signal Event(JSON)                   each line of the trace as it happens
// A bad argument is answered with a D-Bus error naming the problem (org.talvenor.Control1.Error.*);
// the app carries on. Main thread.
class Control {
public:
    static constexpr const char* interfaceName = "org.talvenor.Control1";

    // Exports the interface until the Control is destroyed; null (with a log line) when it cannot.
    static std::unique_ptr<Control> exportOn(GDBusConnection* bus, const std::string& appId,
                                             std::shared_ptr<kit::gtk::GtkHostWindow> host,
                                             std::shared_ptr<Trace> trace);
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The object path GApplication uses for an app id.
    static std::string objectPathOf(const std::string& appId);

private:
    Control() = default;

    struct State;
    std::shared_ptr<State> state_;
};
