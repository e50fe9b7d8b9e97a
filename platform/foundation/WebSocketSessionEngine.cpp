#include "platform/foundation/WebSocketSessionEngine.h"

#include <libsoup/soup.h>
#include <pthread.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/ranges.h>

#include "platform/foundation/DevelopmentCertificateHosts.h"
#include "platform/foundation/GRef.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/Utf8Prefix.h"
#include "platform/foundation/WebSocketTaskDelegate.h"

namespace kit {
namespace {

// A close frame holds a two-byte code and at most 123 bytes of reason.
constexpr std::size_t maximumReasonBytes = 123;
// Bounds the turns given, once the loop has stopped, to the closes and given-up handshakes in flight.
constexpr int finalTurns = 1000;

std::string lowercased(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    return lower;
}

// RFC 9110 token characters: what a header name or a subprotocol may be made of.
bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return g_ascii_isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

bool isFieldValue(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The fields the handshake itself sets; the script's own would break it.
bool isHandshakeField(std::string_view name)
{
    const std::string lower = lowercased(name);
    return lower == "host" || lower == "upgrade" || lower == "connection" || lower == "content-length" ||
           lower == "transfer-encoding" || lower.starts_with("sec-websocket-");
}

// What a client may send as a close code: normal closure, going away, or one of the codes kept for
// applications (RFC 6455 section 7.4.2). The others belong to the protocol itself.
int sendableCloseCode(int code, std::uint64_t identifier)
{
    if (code == NSURLSessionWebSocketCloseCodeNormalClosure || code == NSURLSessionWebSocketCloseCodeGoingAway ||
        (code >= 3000 && code <= 4999))
        return code;
    log::warn("WebSocket {}: close code {} is not 1000, 1001 or 3000-4999; closing with 1000", identifier, code);
    return NSURLSessionWebSocketCloseCodeNormalClosure;
}

std::string describe(SoupMessage* message, const GError* error)
{
    const guint status = soup_message_get_status(message);
    if (g_error_matches(error, SOUP_WEBSOCKET_ERROR, SOUP_WEBSOCKET_ERROR_NOT_WEBSOCKET) && status != 0 &&
        status != SOUP_STATUS_SWITCHING_PROTOCOLS)
        return fmt::format("the server answered HTTP {} instead of opening a web socket", status);
    if (error && error->domain == G_TLS_ERROR)
        return std::string("the server's certificate is not trusted: ") + error->message;
    return error ? error->message : "the web socket could not be opened";
}

}  // namespace

struct WebSocketSessionEngine::Loop {
    Unique<GMainContext, g_main_context_unref> context{g_main_context_new()};
    Unique<GMainLoop, g_main_loop_unref> loop{g_main_loop_new(context.get(), FALSE)};
    // Made, used and dropped on the thread only.
    GRef<SoupSession> soup;
    std::thread::id thread;
};

// One socket of the session, from its handshake to its last word. Its address is what libsoup's
// signals carry, so it lives on the heap and stays put until its signals are disconnected.
struct WebSocketSessionEngine::Connection {
    WebSocketSessionEngine* engine = nullptr;
    std::shared_ptr<WebSocketTask> task;
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    GRef<SoupMessage> message;
    GRef<SoupWebsocketConnection> socket;
    // The script gave up on the socket before it opened.
    bool givenUp = false;
    // A ping asked for is waiting for its pong, the keepalive clock brought forward meanwhile.
    bool pinging = false;
    // Set when this side ended the socket for a reason of its own (a message too big).
    std::optional<std::pair<int, std::string>> endedWith;
    std::string lastError;

    ~Connection()
    {
        if (message)
            g_signal_handlers_disconnect_by_data(message.get(), this);
        if (socket)
            g_signal_handlers_disconnect_by_data(socket.get(), this);
    }

    static gboolean onCertificate(SoupMessage* message, GTlsCertificate*, GTlsCertificateFlags errors, gpointer data)
    {
        auto& self = *static_cast<Connection*>(data);
        const char* named = g_uri_get_host(soup_message_get_uri(message));
        const std::string host = lowercased(named ? named : "");
        if (!self.engine->acceptsCertificateOf(host))
            return FALSE;
        log::warn("WebSocket {}: {} is a development host; its certificate (flags {:#x}) is not checked",
                  self.task->taskIdentifier(), host, static_cast<unsigned>(errors));
        return TRUE;
    }
    static void onMessage(SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data)
    {
        auto& self = *static_cast<Connection*>(data);
        gsize size = 0;
        const auto* start = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        WebSocketMessage message{type == SOUP_WEBSOCKET_DATA_TEXT ? WebSocketMessage::Type::text
                                                                   : WebSocketMessage::Type::binary,
                                 std::string(start ? start : "", size)};
        if (auto delegate = self.task->delegate())
            delegate->didReceiveMessage(self.task, std::move(message));
    }
    static void onError(SoupWebsocketConnection* socket, GError* error, gpointer data)
    {
        auto& self = *static_cast<Connection*>(data);
        if (!g_error_matches(error, SOUP_WEBSOCKET_ERROR, SOUP_WEBSOCKET_CLOSE_TOO_BIG)) {
            self.lastError = error->message;
            log::info("WebSocket {}: {}", self.task->taskIdentifier(), self.lastError);
            return;
        }
        const std::string reason = fmt::format("the server sent a message over {} bytes",
                                               self.engine->configuration_.maximumMessageBytes);
        log::warn("WebSocket {}: {}; closing with {}", self.task->taskIdentifier(), reason,
                  static_cast<int>(NSURLSessionWebSocketCloseCodeMessageTooBig));
        self.endedWith = {NSURLSessionWebSocketCloseCodeMessageTooBig, reason};
        // libsoup drops the line right after this signal; the close frame queued first tells the
        // server why.
        if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(socket, NSURLSessionWebSocketCloseCodeMessageTooBig, reason.c_str());
    }
    static void onPong(SoupWebsocketConnection* socket, GBytes*, gpointer data)
    {
        auto& self = *static_cast<Connection*>(data);
        if (std::exchange(self.pinging, false))
            soup_websocket_connection_set_keepalive_interval(socket, self.engine->configuration_.keepaliveInterval);
    }
    static void onClosed(SoupWebsocketConnection* socket, gpointer data)
    {
        auto& self = *static_cast<Connection*>(data);
        int code = soup_websocket_connection_get_close_code(socket);
        const char* said = soup_websocket_connection_get_close_data(socket);
        std::string reason = said ? said : "";
        if (self.endedWith) {
            std::tie(code, reason) = *self.endedWith;
        } else if (code == 0) {
            code = NSURLSessionWebSocketCloseCodeAbnormalClosure;
            reason = self.lastError.empty() ? "the connection broke off without a close frame" : self.lastError;
        }
        self.engine->finish(self.task->taskIdentifier(), false, code, reason);
    }
};

// What a handshake's completion needs to find its socket again: the socket may have been given up,
// or the session ended, by the time libsoup answers.
struct PendingHandshake {
    std::weak_ptr<WebSocketSessionEngine> engine;
    std::uint64_t identifier;
};

std::shared_ptr<WebSocketSessionEngine> WebSocketSessionEngine::start(WebSocketSessionConfiguration configuration)
{
    std::shared_ptr<WebSocketSessionEngine> engine(new WebSocketSessionEngine(std::move(configuration)));
    // The thread holds the engine until it ends, so the engine never goes while its loop runs.
    engine->thread_ = std::thread([engine] { engine->run(engine); });
    return engine;
}

WebSocketSessionEngine::WebSocketSessionEngine(WebSocketSessionConfiguration configuration)
    : configuration_(std::move(configuration))
    , loop_(std::make_unique<Loop>())
{
    if (!configuration_.developmentCertificateHosts)
        configuration_.developmentCertificateHosts = developmentCertificateHosts();
    for (const auto& host : *configuration_.developmentCertificateHosts)
        developmentHosts_.insert(lowercased(host));
    if (!developmentHosts_.empty())
        log::warn("WebSocketSession: certificates are not checked for the development hosts {}",
                  fmt::join(developmentHosts_, ", "));
}

WebSocketSessionEngine::~WebSocketSessionEngine()
{
    // The thread itself lets go of the engine last when nobody else holds it.
    if (thread_.joinable()) {
        if (std::this_thread::get_id() == thread_.get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

void WebSocketSessionEngine::run(std::shared_ptr<WebSocketSessionEngine> self)
{
    pthread_setname_np(pthread_self(), "kit.websocket");
    GMainContext* context = loop_->context.get();
    g_main_context_push_thread_default(context);
    {
        std::lock_guard lock(mutex_);
        loop_->thread = std::this_thread::get_id();
    }
    loop_->soup = GRef<SoupSession>::adopt(
        soup_session_new_with_options("timeout", configuration_.timeoutIntervalForHandshake, nullptr));
    g_main_loop_run(loop_->loop.get());
    // closeAll() has run: the closes it started and the handshakes it gave up finish now.
    soup_session_abort(loop_->soup.get());
    for (int turn = 0; turn < finalTurns && g_main_context_iteration(context, FALSE); ++turn) {
    }
    connections_.clear();
    loop_->soup.reset();
    g_main_context_pop_thread_default(context);
    self.reset();
}

bool WebSocketSessionEngine::isCurrent() const
{
    std::lock_guard lock(mutex_);
    return loop_->thread == std::this_thread::get_id();
}

bool WebSocketSessionEngine::post(Task task)
{
    std::lock_guard lock(mutex_);
    if (ended_)
        return false;
    attach(std::move(task));
    return true;
}

void WebSocketSessionEngine::attach(Task task)
{
    const Unique<GSource, g_source_unref> source(g_idle_source_new());
    g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source.get(),
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
    g_source_attach(source.get(), loop_->context.get());
}

std::shared_ptr<WebSocketTask> WebSocketSessionEngine::makeTask(WebSocketRequest request,
                                                                std::weak_ptr<WebSocketTaskDelegate> delegate)
{
    std::uint64_t identifier = 0;
    {
        std::lock_guard lock(mutex_);
        identifier = ++lastIdentifier_;
    }
    return std::shared_ptr<WebSocketTask>(
        new WebSocketTask(weak_from_this(), identifier, std::move(request), std::move(delegate)));
}

void WebSocketSessionEngine::resume(const std::shared_ptr<WebSocketTask>& task)
{
    if (post([this, task] { begin(task); }))
        return;
    log::info("WebSocket {}: the session has ended; {} is not opened", task->taskIdentifier(),
              task->originalRequest().url.forLog());
    if (auto delegate = task->delegate())
        delegate->didFailWithError(task, "the web socket session has ended");
}

void WebSocketSessionEngine::send(const std::shared_ptr<WebSocketTask>& task, WebSocketMessage message)
{
    post([this, identifier = task->taskIdentifier(), message = std::move(message)] {
        const auto found = connections_.find(identifier);
        SoupWebsocketConnection* socket = found == connections_.end() ? nullptr : found->second->socket.get();
        if (!socket || soup_websocket_connection_get_state(socket) != SOUP_WEBSOCKET_STATE_OPEN) {
            log::warn("WebSocket {}: not open; a message of {} bytes is dropped", identifier, message.data.size());
            return;
        }
        const bool text = message.type == WebSocketMessage::Type::text;
        if (text && !g_utf8_validate(message.data.data(), static_cast<gssize>(message.data.size()), nullptr)) {
            log::error("WebSocket {}: a text message of {} bytes is not UTF-8; dropped", identifier, message.data.size());
            return;
        }
        const Unique<GBytes, g_bytes_unref> bytes(g_bytes_new(message.data.data(), message.data.size()));
        soup_websocket_connection_send_message(socket, text ? SOUP_WEBSOCKET_DATA_TEXT : SOUP_WEBSOCKET_DATA_BINARY,
                                               bytes.get());
    });
}

void WebSocketSessionEngine::ping(const std::shared_ptr<WebSocketTask>& task)
{
    post([this, identifier = task->taskIdentifier()] {
        const auto found = connections_.find(identifier);
        if (found == connections_.end() || !found->second->socket ||
            soup_websocket_connection_get_state(found->second->socket.get()) != SOUP_WEBSOCKET_STATE_OPEN) {
            log::warn("WebSocket {}: not open; no ping sent", identifier);
            return;
        }
        // libsoup 3.2 sends pings only on its keepalive clock, so the clock runs at a second until
        // the pong comes back.
        found->second->pinging = true;
        soup_websocket_connection_set_keepalive_interval(found->second->socket.get(), 1);
    });
}

void WebSocketSessionEngine::close(const std::shared_ptr<WebSocketTask>& task, int code, std::string reason)
{
    post([this, identifier = task->taskIdentifier(), code, reason = std::move(reason)] {
        const auto found = connections_.find(identifier);
        if (found == connections_.end())
            return;
        Connection& connection = *found->second;
        if (!connection.socket) {
            connection.givenUp = true;
            g_cancellable_cancel(connection.cancellable.get());
            return;
        }
        if (soup_websocket_connection_get_state(connection.socket.get()) != SOUP_WEBSOCKET_STATE_OPEN)
            return;
        const std::string cut(utf8Prefix(reason, maximumReasonBytes));
        soup_websocket_connection_close(connection.socket.get(), sendableCloseCode(code, identifier), cut.c_str());
    });
}

void WebSocketSessionEngine::invalidate()
{
    {
        std::lock_guard lock(mutex_);
        if (ended_)
            return;
        ended_ = true;
        // Whatever was posted before runs first; nothing can be posted after.
        attach([this] {
            closeAll();
            g_main_loop_quit(loop_->loop.get());
        });
    }
    if (!isCurrent() && thread_.joinable())
        thread_.join();
}

void WebSocketSessionEngine::begin(const std::shared_ptr<WebSocketTask>& task)
{
    const std::uint64_t identifier = task->taskIdentifier();
    const WebSocketRequest& request = task->originalRequest();
    auto connection = std::make_unique<Connection>();
    connection->engine = this;
    connection->task = task;
    const auto refuse = [&](const std::string& why) {
        log::error("WebSocket {}: {}; {} is not opened", identifier, why, request.url.forLog());
        if (auto delegate = task->delegate())
            delegate->didFailWithError(task, why);
    };
    const std::string& scheme = request.url.scheme();
    // http and https stand for ws and wss, as on phones.
    if (scheme != "ws" && scheme != "wss" && scheme != "http" && scheme != "https")
        return refuse("only ws, wss, http and https addresses are opened, not " + scheme + ":");
    std::vector<char*> protocols;
    for (const auto& protocol : request.protocols) {
        if (!isToken(protocol))
            return refuse("the subprotocol " + toJSON(protocol) + " is not a token");
        protocols.push_back(const_cast<char*>(protocol.c_str()));
    }
    protocols.push_back(nullptr);
    connection->message = GRef<SoupMessage>::adopt(soup_message_new("GET", request.url.absoluteString().c_str()));
    if (!connection->message)
        return refuse("the address cannot be opened as a web socket");
    SoupMessageHeaders* headers = soup_message_get_request_headers(connection->message.get());
    for (const auto& [name, value] : request.headers.fields()) {
        if (!isToken(name) || !isFieldValue(value) || isHandshakeField(name)) {
            log::warn("WebSocket {}: the header field {} is not sent", identifier, toJSON(name));
            continue;
        }
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    g_signal_connect(connection->message.get(), "accept-certificate", G_CALLBACK(Connection::onCertificate),
                     connection.get());
    log::info("WebSocket {}: opening {}", identifier, request.url.forLog());
    soup_session_websocket_connect_async(
        loop_->soup.get(), connection->message.get(), nullptr, protocols.size() > 1 ? protocols.data() : nullptr,
        G_PRIORITY_DEFAULT, connection->cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<PendingHandshake> pending(static_cast<PendingHandshake*>(data));
            GError* error = nullptr;
            auto* socket = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
            const Unique<GError, g_error_free> failure(error);
            const auto engine = pending->engine.lock();
            if (!engine) {
                if (socket)
                    g_object_unref(socket);
                return;
            }
            const auto found = engine->connections_.find(pending->identifier);
            const std::string why = found != engine->connections_.end() && !socket
                                        ? describe(found->second->message.get(), failure.get())
                                        : std::string();
            engine->opened(pending->identifier, socket, why);
        },
        new PendingHandshake{weak_from_this(), identifier});
    connections_.emplace(identifier, std::move(connection));
}

void WebSocketSessionEngine::opened(std::uint64_t identifier, void* handshakeResult, const std::string& failure)
{
    auto socket = GRef<SoupWebsocketConnection>::adopt(static_cast<SoupWebsocketConnection*>(handshakeResult));
    const auto found = connections_.find(identifier);
    if (found == connections_.end()) {
        if (socket)
            soup_websocket_connection_close(socket.get(), NSURLSessionWebSocketCloseCodeGoingAway, nullptr);
        return;
    }
    Connection& connection = *found->second;
    if (connection.givenUp) {
        if (socket)
            soup_websocket_connection_close(socket.get(), NSURLSessionWebSocketCloseCodeGoingAway, nullptr);
        return finish(identifier, true, 0, "closed before the connection opened");
    }
    if (!socket)
        return finish(identifier, true, 0, failure);
    connection.socket = std::move(socket);
    SoupWebsocketConnection* open = connection.socket.get();
    soup_websocket_connection_set_max_incoming_payload_size(open, configuration_.maximumMessageBytes);
    // libsoup bounds each frame; newer releases can bound a message made of many frames too.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(open), "max-total-message-size"))
        g_object_set(open, "max-total-message-size", static_cast<guint64>(configuration_.maximumMessageBytes), nullptr);
    soup_websocket_connection_set_keepalive_interval(open, configuration_.keepaliveInterval);
    g_signal_connect(open, "message", G_CALLBACK(Connection::onMessage), &connection);
    g_signal_connect(open, "error", G_CALLBACK(Connection::onError), &connection);
    g_signal_connect(open, "pong", G_CALLBACK(Connection::onPong), &connection);
    g_signal_connect(open, "closed", G_CALLBACK(Connection::onClosed), &connection);
    const char* protocol = soup_websocket_connection_get_protocol(open);
    log::info("WebSocket {}: open{}", identifier, protocol ? std::string(", subprotocol ") + protocol : std::string());
    if (auto delegate = connection.task->delegate())
        delegate->didOpenWithProtocol(connection.task, protocol ? protocol : "");
}

void WebSocketSessionEngine::closeAll()
{
    std::vector<std::uint64_t> identifiers;
    for (const auto& [identifier, connection] : connections_)
        identifiers.push_back(identifier);
    for (const auto identifier : identifiers) {
        Connection& connection = *connections_.at(identifier);
        if (!connection.socket) {
            g_cancellable_cancel(connection.cancellable.get());
            finish(identifier, true, 0, "the web socket session has ended");
            continue;
        }
        if (soup_websocket_connection_get_state(connection.socket.get()) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(connection.socket.get(), NSURLSessionWebSocketCloseCodeGoingAway, nullptr);
        finish(identifier, false, NSURLSessionWebSocketCloseCodeGoingAway, "the web socket session has ended");
    }
}

void WebSocketSessionEngine::finish(std::uint64_t identifier, bool failed, int code, const std::string& text)
{
    const auto found = connections_.find(identifier);
    if (found == connections_.end())
        return;
    // Out of the map before the delegate hears, so nothing it does reaches the socket again.
    const std::unique_ptr<Connection> connection = std::move(found->second);
    connections_.erase(found);
    const auto task = connection->task;
    if (failed)
        log::info("WebSocket {}: not opened: {}", identifier, text);
    else
        log::info("WebSocket {}: closed with {}{}", identifier, code, text.empty() ? "" : ": " + text);
    const auto delegate = task->delegate();
    if (!delegate)
        return;
    if (failed)
        delegate->didFailWithError(task, text);
    else
        delegate->didCloseWithCode(task, code, text);
}

bool WebSocketSessionEngine::acceptsCertificateOf(const std::string& host) const
{
    return developmentHosts_.contains(host);
}

}  // namespace kit
