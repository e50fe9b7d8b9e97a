#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/HTTPHeaderFields.h"
#include "platform/foundation/URL.h"

namespace kit {

class WebSocketSessionEngine;
class WebSocketTaskDelegate;

// The close codes of RFC 6455 section 7.4 that the shell's own code names.
enum WebSocketCloseCode {
    NSURLSessionWebSocketCloseCodeNormalClosure = 1000,
    NSURLSessionWebSocketCloseCodeGoingAway = 1001,
    NSURLSessionWebSocketCloseCodeAbnormalClosure = 1006,
    NSURLSessionWebSocketCloseCodeMessageTooBig = 1009,
};

// One message: UTF-8 text or bytes.
struct WebSocketMessage {
    enum class Type { text, binary };
    Type type = Type::text;
    std::string data;
};

// What to open: a ws: or wss: address, the subprotocols offered (the server picks one or none), and
// fields added to the opening handshake (Origin, Cookie, Authorization…). A plain value.
struct WebSocketRequest {
    explicit WebSocketRequest(URL address) : url(std::move(address)) {}

    URL url;
    std::vector<std::string> protocols;
    HTTPHeaderFields headers;
};

// One web socket, made suspended by WebSocketSession::webSocketTask; resume() opens it. Its delegate
// hears of it on the session's thread, and always gets one last word (see WebSocketTaskDelegate):
// closed by either side, refused, broken off, given up, or its session destroyed first. The session
// keeps the task until then, so the caller need not. Any thread; the methods are carried out on the
// session's thread in the order they were called.
class WebSocketTask : public std::enable_shared_from_this<WebSocketTask> {
public:
    WebSocketTask(const WebSocketTask&) = delete;
    WebSocketTask& operator=(const WebSocketTask&) = delete;

    // Opens a suspended task; otherwise does nothing. Only ws: and wss: addresses are opened. Once the
    // session has ended, the delegate hears at once, on the calling thread, that it failed.
    void resume();
    // Dropped, with a log line, unless the socket is open; text must be UTF-8.
    void sendMessage(WebSocketMessage message);
    // Sends a ping within a second (libsoup sends pings only on its own clock, so the clock is brought
    // forward until the server's pong arrives). Dropped unless open.
    void sendPing();
    // Open: starts the closing handshake with this code (1000, 1001 or 3000–4999; any other is
    // sent as 1000) and reason (cut to the 123 bytes a close frame holds); the last word is didCloseWithCode
    // with the server's answer. Still opening: gives up, and the last word is didFailWithError.
    // Finished: does nothing.
    void cancelWithCloseCode(int code, std::string reason);

    std::uint64_t taskIdentifier() const { return identifier_; }
    const WebSocketRequest& originalRequest() const { return request_; }
    std::shared_ptr<WebSocketTaskDelegate> delegate() const { return delegate_.lock(); }

private:
    friend class WebSocketSessionEngine;

    WebSocketTask(std::weak_ptr<WebSocketSessionEngine> engine, std::uint64_t identifier, WebSocketRequest request,
                  std::weak_ptr<WebSocketTaskDelegate> delegate);

    const std::weak_ptr<WebSocketSessionEngine> engine_;
    const std::uint64_t identifier_;
    const WebSocketRequest request_;
    const std::weak_ptr<WebSocketTaskDelegate> delegate_;
    std::atomic<bool> resumed_{false};
};

}  // namespace kit
