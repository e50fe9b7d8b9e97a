#include "platform/script/modules/WebSocketModule.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WebSocketSession.h"
#include "platform/foundation/WebSocketTaskDelegate.h"
#include "platform/script/modules/BlobStore.h"
#include "platform/script/modules/ModuleArguments.h"

namespace kit {

// One socket the script opened: its task, and the delegate that turns what the task hears into the
// script's events. Held by the module's list; the task holds it weakly, so a socket the module has
// let go of says nothing more.
class WebSocketModule::Socket : public WebSocketTaskDelegate {
public:
    Socket(std::weak_ptr<WebSocketModule> module, double id) : id(id), module_(std::move(module)) {}

    const double id;
    // Set once, right after the socket is made and before the task is resumed.
    std::shared_ptr<WebSocketTask> task;

    void didOpenWithProtocol(const std::shared_ptr<WebSocketTask>&, const std::string& protocol) override
    {
        if (auto module = module_.lock())
            module->sendEventWithName("websocketOpen", Value{{"id", id}, {"protocol", protocol}});
    }
    void didReceiveMessage(const std::shared_ptr<WebSocketTask>&, WebSocketMessage message) override
    {
        auto module = module_.lock();
        if (!module)
            return;
        Value body{{"id", id}};
        if (message.type == WebSocketMessage::Type::text) {
            body["type"] = "text";
            body["data"] = std::move(message.data);
        } else if (module->blobs_->handlesWebSocket(id)) {
            const std::size_t size = message.data.size();
            body["type"] = "blob";
            body["data"] = BlobStore::descriptor(module->blobs_->store(std::move(message.data)), size, "");
        } else {
            body["type"] = "binary";
            body["data"] = base64Encoded(message.data);
        }
        module->sendEventWithName("websocketMessage", std::move(body));
    }
    void didCloseWithCode(const std::shared_ptr<WebSocketTask>&, int code, const std::string& reason) override
    {
        if (auto module = module_.lock()) {
            module->forget(*this);
            module->sendEventWithName("websocketClosed", Value{{"id", id}, {"code", code}, {"reason", reason}});
        }
    }
    void didFailWithError(const std::shared_ptr<WebSocketTask>&, const std::string& message) override
    {
        if (auto module = module_.lock()) {
            module->forget(*this);
            module->sendEventWithName("websocketFailed", Value{{"id", id}, {"message", message}});
        }
    }

private:
    const std::weak_ptr<WebSocketModule> module_;
};

std::shared_ptr<WebSocketModule> WebSocketModule::create(std::shared_ptr<BlobStore> blobs,
                                                         std::shared_ptr<WebSocketSession> session)
{
    return std::shared_ptr<WebSocketModule>(
        new WebSocketModule(std::move(blobs), session ? std::move(session) : WebSocketSession::shared()));
}

WebSocketModule::WebSocketModule(std::shared_ptr<BlobStore> blobs, std::shared_ptr<WebSocketSession> session)
    : blobs_(std::move(blobs))
    , session_(std::move(session))
{
    exportMethod({"", "connect:(NSURL *)URL protocols:(NSArray *)protocols options:(NSDictionary *)options "
                      "socketID:(double)socketID", false},
                 [this](const ScriptCall& call) {
                     if (const auto id = moduleArguments::number(call, 3, "WebSocketModule.connect", "the socket id"))
                         connect(call, *id);
                 });
    exportMethod({"", "send:(NSString *)message forSocketID:(double)socketID", false}, [this](const ScriptCall& call) {
        const auto message = moduleArguments::text(call, 0, "WebSocketModule.send", "the message");
        const auto id = moduleArguments::number(call, 1, "WebSocketModule.send", "the socket id");
        if (!message || !id)
            return;
        if (const auto socket = socketFor(*id, "WebSocketModule.send"))
            socket->task->sendMessage({WebSocketMessage::Type::text, *message});
    });
    exportMethod({"", "sendBinary:(NSString *)base64String forSocketID:(double)socketID", false},
                 [this](const ScriptCall& call) {
                     const auto text = moduleArguments::text(call, 0, "WebSocketModule.sendBinary", "the base64 message");
                     const auto id = moduleArguments::number(call, 1, "WebSocketModule.sendBinary", "the socket id");
                     if (!text || !id)
                         return;
                     auto bytes = base64Decoded(*text);
                     if (!bytes) {
                         log::error("WebSocketModule.sendBinary: the message for socket {} is not base64; dropped", *id);
                         return;
                     }
                     sendBytes(*id, std::move(*bytes), "WebSocketModule.sendBinary");
                 });
    exportMethod({"", "ping:(double)socketID", false}, [this](const ScriptCall& call) {
        if (const auto id = moduleArguments::number(call, 0, "WebSocketModule.ping", "the socket id"))
            if (const auto socket = socketFor(*id, "WebSocketModule.ping"))
                socket->task->sendPing();
    });
    exportMethod({"", "close:(double)code reason:(NSString *)reason socketID:(double)socketID", false},
                 [this](const ScriptCall& call) {
                     const auto id = moduleArguments::number(call, 2, "WebSocketModule.close", "the socket id");
                     if (!id)
                         return;
                     // WebSocket.js always passes both; a bundle of its own may leave them out. A code
                     // outside what a close frame holds is sent as 1000 (the task says so).
                     const Value& code = call.argument(0);
                     const Value& reason = call.argument(1);
                     const double asked = code.is_number() ? code.get<double>() : 1000.0;
                     if (const auto socket = socketFor(*id, "WebSocketModule.close"))
                         socket->task->cancelWithCloseCode(asked >= 0 && asked <= 65535 ? static_cast<int>(asked) : 0,
                                                           reason.is_string() ? reason.get<std::string>() : std::string());
                 });
}

WebSocketModule::~WebSocketModule()
{
    std::map<double, std::shared_ptr<Socket>> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(sockets_);
    }
    if (!left.empty())
        log::info("WebSocketModule: its bridge is gone; closing {} web socket(s) the script left open", left.size());
    for (const auto& [id, socket] : left)
        socket->task->cancelWithCloseCode(NSURLSessionWebSocketCloseCodeGoingAway, "");
}

std::size_t WebSocketModule::openSocketCount() const
{
    std::lock_guard lock(mutex_);
    return sockets_.size();
}

void WebSocketModule::connect(const ScriptCall& call, double socketId)
{
    const Value& address = call.argument(0);
    auto url = address.is_string() ? URL::parse(address.get<std::string>()) : std::nullopt;
    if (!url)
        return fail(socketId, "the address " + moduleArguments::shown(address) + " is not a valid absolute URL");
    WebSocketRequest request(std::move(*url));
    const Value& protocols = call.argument(1);
    if (!protocols.is_null() && !protocols.is_array())
        return fail(socketId, "expected the subprotocols as a list, got " + moduleArguments::shown(protocols));
    if (protocols.is_array()) {
        for (const auto& protocol : protocols) {
            if (!protocol.is_string())
                return fail(socketId, "the subprotocol " + moduleArguments::shown(protocol) + " is not a text");
            request.protocols.push_back(protocol.get<std::string>());
        }
    }
    const Value& options = call.argument(2);
    const Value headers = options.is_object() ? options.value("headers", Value::object()) : Value::object();
    if (!headers.is_object())
        return fail(socketId, "expected the headers as an object, got " + moduleArguments::shown(headers));
    for (const auto& [name, value] : headers.items()) {
        if (value.is_string())
            request.headers.setValue(value.get<std::string>(), name);
        else if (value.is_number())
            request.headers.setValue(toJSON(value), name);
        else
            log::warn("WebSocketModule.connect: the header field {} is {}, not a text; not sent", toJSON(name),
                      moduleArguments::shown(value));
    }

    auto socket = std::make_shared<Socket>(weak_from_this(), socketId);
    socket->task = session_->webSocketTask(std::move(request), socket);
    std::shared_ptr<Socket> replaced;
    {
        std::lock_guard lock(mutex_);
        const auto found = sockets_.find(socketId);
        if (found != sockets_.end())
            replaced = found->second;
        else if (sockets_.size() >= maximumOpenSockets)
            socket.reset();
        if (socket)
            sockets_[socketId] = socket;
    }
    if (!socket)
        return fail(socketId, "already " + std::to_string(maximumOpenSockets) + " web sockets open; close one first");
    if (replaced) {
        log::warn("WebSocketModule.connect: socket {} was still open; it closes and a new one takes its id", socketId);
        replaced->task->cancelWithCloseCode(NSURLSessionWebSocketCloseCodeGoingAway, "");
    }
    socket->task->resume();
}

void WebSocketModule::fail(double socketId, const std::string& why)
{
    log::error("WebSocketModule.connect: {}; socket {} fails", why, socketId);
    sendEventWithName("websocketFailed", Value{{"id", socketId}, {"message", why}});
}

void WebSocketModule::sendBytes(double socketId, std::string bytes, const std::string& label)
{
    if (const auto socket = socketFor(socketId, label))
        socket->task->sendMessage({WebSocketMessage::Type::binary, std::move(bytes)});
}

std::shared_ptr<WebSocketModule::Socket> WebSocketModule::socketFor(double socketId, const std::string& label) const
{
    {
        std::lock_guard lock(mutex_);
        if (const auto found = sockets_.find(socketId); found != sockets_.end())
            return found->second;
    }
    log::warn("{}: no web socket {} is open; nothing done", label, socketId);
    return nullptr;
}

void WebSocketModule::forget(const Socket& socket)
{
    std::lock_guard lock(mutex_);
    if (const auto found = sockets_.find(socket.id); found != sockets_.end() && found->second.get() == &socket)
        sockets_.erase(found);
}

}  // namespace kit
