#pragma once

#include <memory>
#include <string>

#include "platform/foundation/WebSocketTask.h"

namespace kit {

// Hears what one WebSocketTask does, on its session's thread, in order: didOpenWithProtocol once the
// handshake is done, didReceiveMessage for each message, then exactly one last word, didCloseWithCode
// or didFailWithError. Held weakly by the task; a delegate that is gone hears nothing more. The
// calls must not wait: every socket of the session shares the thread.
class WebSocketTaskDelegate {
public:
    virtual ~WebSocketTaskDelegate() = default;

    // `protocol` is the subprotocol the server chose, empty when it chose none.
    virtual void didOpenWithProtocol(const std::shared_ptr<WebSocketTask>& task, const std::string& protocol) = 0;
    virtual void didReceiveMessage(const std::shared_ptr<WebSocketTask>& task, WebSocketMessage message) = 0;
    // The socket closed after it opened: `code` is the one the server's close frame carried (1005 when
    // it carried none), or ours when this side ended it (MessageTooBig, GoingAway), or AbnormalClosure
    // when the line broke without a close frame.
    virtual void didCloseWithCode(const std::shared_ptr<WebSocketTask>& task, int code, const std::string& reason) = 0;
    // The socket never opened (refused address, no server, refused certificate, no handshake, given up
    // while opening); `message` says why in words fit for a log line and the script.
    virtual void didFailWithError(const std::shared_ptr<WebSocketTask>& task, const std::string& message) = 0;
};

}  // namespace kit
