#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/unit/support/LoopbackHttpServer.h"

namespace kit::testing {

// A WebSocket server on 127.0.0.1 and a port of the system's choosing, for tests: libsoup's SoupServer
// on a thread of its own with a main context of its own, so it answers whatever the test's main loop
// does. At /echo it sends every message back as it came, choosing the first of its subprotocols the
// client offers, and takes two orders as text: "close CODE REASON" closes with that code and reason,
// "send BYTES" sends a binary message of that many bytes. Other paths answer 404. Given a
// certificate folder (TestCertificate.h's key.pem and certificate.pem) it speaks wss. What it saw can
// be read from any thread, and each thing it sees wakes the main queue, so waitUntil notices.
// Destroying it stops it.
class LoopbackWebSocketServer {
public:
    explicit LoopbackWebSocketServer(std::vector<std::string> protocols = {},
                                     std::optional<std::filesystem::path> certificateFolder = std::nullopt);
    ~LoopbackWebSocketServer();
    LoopbackWebSocketServer(const LoopbackWebSocketServer&) = delete;
    LoopbackWebSocketServer& operator=(const LoopbackWebSocketServer&) = delete;

    // False, with why, when the certificate could not be read or no port was free.
    bool listening() const { return port_ != 0; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    // "ws://127.0.0.1:<port>" (wss with a certificate) followed by the path.
    std::string url(std::string_view path) const;

    // The head fields of each opening handshake, in order.
    std::vector<HttpFields> handshakes() const;
    // The code each client's close frame carried, in the order the sockets closed: 1005 when it
    // carried none, 1006 when the client went without one.
    std::vector<int> closeCodes() const;
    // Sockets open now.
    int openSockets() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    int port_ = 0;
    std::string error_;
    std::string scheme_;
    std::thread thread_;
};

}  // namespace kit::testing
