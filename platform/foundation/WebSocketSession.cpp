#include "platform/foundation/WebSocketSession.h"

#include "platform/foundation/WebSocketSessionEngine.h"

namespace kit {

std::shared_ptr<WebSocketSession> WebSocketSession::shared()
{
    // Never destroyed, so no static destructor at exit races a socket's last word.
    static const auto* const instance = new std::shared_ptr<WebSocketSession>(create());
    return *instance;
}

std::shared_ptr<WebSocketSession> WebSocketSession::create(WebSocketSessionConfiguration configuration)
{
    return std::shared_ptr<WebSocketSession>(new WebSocketSession(std::move(configuration)));
}

WebSocketSession::WebSocketSession(WebSocketSessionConfiguration configuration)
    : engine_(WebSocketSessionEngine::start(std::move(configuration)))
{
}

WebSocketSession::~WebSocketSession()
{
    engine_->invalidate();
}

std::shared_ptr<WebSocketTask> WebSocketSession::webSocketTask(WebSocketRequest request,
                                                               std::weak_ptr<WebSocketTaskDelegate> delegate)
{
    return engine_->makeTask(std::move(request), std::move(delegate));
}

const WebSocketSessionConfiguration& WebSocketSession::configuration() const
{
    return engine_->configuration();
}

}  // namespace kit
