#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Settings fixed when a WebSocketSession is made.
struct WebSocketSessionConfiguration {
    // The longest message a socket takes from its server, in bytes. A frame announcing more closes the
    // socket with 1009 (message too big) before its bytes are read, so no server can fill memory.
    std::size_t maximumMessageBytes = 16 * 1024 * 1024;
    // Seconds the opening handshake may go without a byte moving; a server that never answers fails.
    unsigned timeoutIntervalForHandshake = 30;
    // Seconds between the pings an open socket sends on its own, which keep a quiet line (live odds
    // between two goals) from being dropped by the routers on the way; 0 sends none.
    unsigned keepaliveInterval = 30;
    // As URLSessionConfiguration's: hosts whose certificates are accepted without evaluation
    // (development servers only). None means Info.plist's list, empty by default. Every other host's
    // certificate is checked, also after a redirect from one of these.
    std::optional<std::vector<std::string>> developmentCertificateHosts;
};

}  // namespace kit
