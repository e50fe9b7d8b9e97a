#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/script/ScriptEventEmitter.h"

namespace kit {

class BlobStore;
class WebSocketSession;

// NativeModules.WebSocketModule: the native side of React Native's WebSocket (WebSocket.js). The
// script names each socket by the id it chose; connect(url, protocols, {headers}, id) opens a ws: or
// wss: address through a WebSocketSession (the shared one: its certificate checks, development hosts
// and message bound), and the script hears, as RCTDeviceEventEmitter events: websocketOpen {id,
// protocol}; websocketMessage {id, type, data}, type "text", "binary" (data in base64) or "blob" (a
// blob descriptor, once BlobModule.addWebSocketHandler asked for the socket); then exactly one of
// websocketClosed {id, code, reason} and websocketFailed {id, message}. send, sendBinary (base64),
// ping and close(code, reason, id) act on an open socket. At most maximumOpenSockets are open or
// opening at once; the sockets the script leaves open close (1001) when the bridge, and so the
// module, goes. Per bridge; its methods run on the module queue and its events are sent from the
// session's thread.
class WebSocketModule : public ScriptEventEmitter, public std::enable_shared_from_this<WebSocketModule> {
public:
    static std::shared_ptr<WebSocketModule> create(std::shared_ptr<BlobStore> blobs,
                                                   std::shared_ptr<WebSocketSession> session = nullptr);
    ~WebSocketModule() override;
    // A station's bundle keeps one or two live feeds open; a bundle that opens sockets in a loop
    // must not hold a connection to the server for each.
    static constexpr std::size_t maximumOpenSockets = 16;

    std::vector<std::string> supportedEvents() const override
    {
        return {"websocketOpen", "websocketMessage", "websocketClosed", "websocketFailed"};
    }

    // Sends bytes on an open socket, as sendBinary does: for BlobModule.sendOverSocket. Any thread.
    void sendBytes(double socketId, std::string bytes, const std::string& label);
    // Sockets open or opening. Any thread.
    std::size_t openSocketCount() const;

private:
    class Socket;
    WebSocketModule(std::shared_ptr<BlobStore> blobs, std::shared_ptr<WebSocketSession> session);

    void connect(const ScriptCall& call, double socketId);
    void fail(double socketId, const std::string& why);
    // The socket's task, or null (logged, naming `label`) when the script has no such socket open.
    std::shared_ptr<Socket> socketFor(double socketId, const std::string& label) const;
    // From a socket's last word: the socket leaves the list unless another has taken its id since.
    void forget(const Socket& socket);

    const std::shared_ptr<BlobStore> blobs_;
    const std::shared_ptr<WebSocketSession> session_;
    mutable std::mutex mutex_;
    std::map<double, std::shared_ptr<Socket>> sockets_;
};

}  // namespace kit
