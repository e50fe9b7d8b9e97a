#include "platform/foundation/WebSocketTask.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/WebSocketSessionEngine.h"
#include "platform/foundation/WebSocketTaskDelegate.h"

namespace kit {

WebSocketTask::WebSocketTask(std::weak_ptr<WebSocketSessionEngine> engine, std::uint64_t identifier,
                             WebSocketRequest request, std::weak_ptr<WebSocketTaskDelegate> delegate)
    : engine_(std::move(engine))
    , identifier_(identifier)
    , request_(std::move(request))
    , delegate_(std::move(delegate))
{
}

void WebSocketTask::resume()
{
    if (resumed_.exchange(true))
        return;
    if (auto engine = engine_.lock()) {
        engine->resume(shared_from_this());
        return;
    }
    log::info("WebSocket {}: its session is gone; {} is not opened", identifier_, request_.url.forLog());
    if (auto delegate = delegate_.lock())
        delegate->didFailWithError(shared_from_this(), "the web socket session has ended");
}

void WebSocketTask::sendMessage(WebSocketMessage message)
{
    if (auto engine = engine_.lock())
        engine->send(shared_from_this(), std::move(message));
}

void WebSocketTask::sendPing()
{
    if (auto engine = engine_.lock())
        engine->ping(shared_from_this());
}

void WebSocketTask::cancelWithCloseCode(int code, std::string reason)
{
    if (auto engine = engine_.lock())
        engine->close(shared_from_this(), code, std::move(reason));
}

}  // namespace kit
