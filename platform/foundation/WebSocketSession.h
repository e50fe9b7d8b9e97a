#pragma once

#include <memory>

#include "platform/foundation/WebSocketSessionConfiguration.h"
#include "platform/foundation/WebSocketTask.h"

namespace kit {

class WebSocketSessionEngine;
class WebSocketTaskDelegate;

// Opens web sockets (ws: and wss:) with libsoup. Each session has a thread of its own with a GLib
// main context of its own, on which libsoup runs every socket of the session and every delegate
// hears of its task: no socket waits for the main loop (nor a test's manual one), and the main thread
// never waits for a socket. Certificates are checked as URLSession checks them, but for the
// configuration's development hosts; messages from servers are bounded (maximumMessageBytes). The
// handshake sends no cookies: the app's URL sessions keep none. Made by shared() or create(); any
// thread.
//
// Destroying a session closes its open sockets with 1001 (going away) and gives up those still
// opening, each delegate hearing its last word, then stops its thread, waiting for that unless
// destroyed on the thread itself.
class WebSocketSession {
public:
    // Lives as long as the process; the default configuration.
    static std::shared_ptr<WebSocketSession> shared();
    static std::shared_ptr<WebSocketSession> create(WebSocketSessionConfiguration configuration = {});

    ~WebSocketSession();
    WebSocketSession(const WebSocketSession&) = delete;
    WebSocketSession& operator=(const WebSocketSession&) = delete;

    // The task starts suspended; resume() opens it.
    std::shared_ptr<WebSocketTask> webSocketTask(WebSocketRequest request, std::weak_ptr<WebSocketTaskDelegate> delegate);

    const WebSocketSessionConfiguration& configuration() const;

private:
    explicit WebSocketSession(WebSocketSessionConfiguration configuration);

    std::shared_ptr<WebSocketSessionEngine> engine_;
};

}  // namespace kit
