#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

typedef struct _GDBusConnection GDBusConnection;

// A development UnifiedPush distributor, so the app and its tests receive pushes without any vendor
// service. On a D-Bus connection it owns org.unifiedpush.Distributor.talvenor and exports, at
// /org/unifiedpush/Distributor:
//
//   org.unifiedpush.Distributor1
//     Register(s serviceName, s token, s description) -> (s result, s reason)
//     Unregister(s token)
//   org.talvenor.PushService1 (for our own tools)
//     EndpointFor(s serviceName) -> (s endpoint)    error org.talvenor.PushService1.Error.NotRegistered
//     Registrations() -> (a(sss) serviceName, token, endpoint)
//
// A registration gets the endpoint http://127.0.0.1:PORT/push/<random id> (the same one again when
// that app registers that token again) and is told so through the app's
// org.unifiedpush.Connector1.NewEndpoint. An HTTP POST of up to 4096 bytes to the endpoint reaches the
// app as Connector1.Message(token, bytes, message id) and is answered 201; an unknown endpoint is 404,
// a longer body 413 and is not delivered, any other method 405. Unregister forgets the token and
// confirms with Connector1.Unregistered("") (to the caller, when the token is unknown). Calls to the
// app may start it through D-Bus activation and never wait for its answer. Registrations outlive the
// app's bus name, since the app may be activated again later; they last until unregistered or until
// the distributor stops.
//
// Runs on GLib's default main context: create, start and stop it on the main thread.
class PushDistributor {
public:
    static constexpr const char* busName = "org.unifiedpush.Distributor.talvenor";
    static constexpr const char* objectPath = "/org/unifiedpush/Distributor";
    // The app takes no larger message, so none is accepted.
    static constexpr std::size_t maximumMessageBytes = 4096;
    static constexpr std::size_t maximumTokenBytes = 100;

    struct Registration {
        std::string serviceName;
        std::string token;
        std::string endpoint;
        std::string description;
    };

    static std::shared_ptr<PushDistributor> create();

    ~PushDistributor();
    PushDistributor(const PushDistributor&) = delete;
    PushDistributor& operator=(const PushDistributor&) = delete;

    // Serves on the session bus, with the HTTP side on 127.0.0.1:port (0: a free port the system
    // picks), and answers the HTTP address, "http://127.0.0.1:PORT". Fails, saying why, when there
    // is no session bus, the name is taken or the port cannot be had. A running distributor answers
    // its address again.
    kit::Result<std::string> start(int port = 0);
    // The same on a connection of the caller's (to a message bus), which it keeps open.
    kit::Result<std::string> startOn(GDBusConnection* bus, int port = 0);
    // The same on the message bus at that D-Bus address.
    kit::Result<std::string> startOnBusAt(const std::string& busAddress, int port = 0);
    // Gives up the name, the objects and the listener and forgets every registration; fine when not
    // running.
    void stop();

    bool isRunning() const;
    // "http://127.0.0.1:PORT" while running, else empty.
    const std::string& address() const;
    // The registrations, the one registered last at the end.
    std::vector<Registration> registrations() const;
    // The endpoint the app registered last, if any.
    std::optional<std::string> endpointFor(const std::string& serviceName) const;

    struct State;

private:
    PushDistributor();

    std::unique_ptr<State> state_;
};
