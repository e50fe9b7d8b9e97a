#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace kit {

// The app's side of UnifiedPush on a D-Bus connection: it exports org.unifiedpush.Connector1 at
// /org/unifiedpush/Connector (under the app's bus name, which the app owns) and registers with the
// first distributor on the bus (a name under org.unifiedpush.Distributor.), by the token it was given.
// The distributor answers through the connector object: NewEndpoint gives the address the app's
// server posts to, Message a push's bytes, Unregistered the end of the registration. The registration
// goes to the connection that owns the distributor's name, and connector calls are taken from that
// connection alone: any other caller gets an AccessDenied error and a log line. Calls for another
// token, messages over the size limit and anything malformed are logged and ignored.
//
// Without a distributor it waits for one to appear on the bus, and when its distributor leaves it
// waits for the next one: a registration wanted is made again then. When the distributor's name passes
// to another connection, the app registers with that one and listens to it instead. Main thread (the GLib main
// context the connection dispatches to).
class UnifiedPushConnector {
public:
    struct Handlers {
        std::function<void(const std::string& endpoint)> newEndpoint;
        std::function<void(const std::string& bytes)> message;
        // The distributor ended the registration; the app must register again to get pushes.
        std::function<void()> unregistered;
    };

    // None, with a log line, when the object cannot be exported (another one is there already).
    static std::unique_ptr<UnifiedPushConnector> create(GDBusConnection* bus, std::string serviceName, std::string token,
                                                        Handlers handlers);
    ~UnifiedPushConnector();
    UnifiedPushConnector(const UnifiedPushConnector&) = delete;
    UnifiedPushConnector& operator=(const UnifiedPushConnector&) = delete;

    // Registers with the first distributor on the bus now, or with the first one to appear.
    void registerApp(std::string description);
    // The distributor registered with (or being asked); none while waiting for one.
    std::optional<std::string> distributor() const;
    const std::string& token() const;

    static constexpr const char* objectPath = "/org/unifiedpush/Connector";
    static constexpr const char* distributorPrefix = "org.unifiedpush.Distributor.";

    struct State;

private:
    explicit UnifiedPushConnector(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace kit
