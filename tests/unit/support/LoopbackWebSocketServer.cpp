#include "tests/unit/support/LoopbackWebSocketServer.h"

#include <libsoup/soup.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "platform/foundation/GRef.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Unique.h"

namespace kit::testing {

// The server's side, on its thread, and what it saw, under the mutex.
struct LoopbackWebSocketServer::State {
    std::vector<std::string> protocols;
    std::optional<std::filesystem::path> certificateFolder;
    Unique<GMainContext, g_main_context_unref> context{g_main_context_new()};
    Unique<GMainLoop, g_main_loop_unref> loop{g_main_loop_new(context.get(), FALSE)};
    // The thread's own.
    GRef<SoupServer> server;
    std::vector<GRef<SoupWebsocketConnection>> sockets;

    mutable std::mutex mutex;
    std::condition_variable started;
    bool ready = false;
    int port = 0;
    std::string error;
    std::vector<HttpFields> handshakes;
    std::vector<int> closeCodes;
    int open = 0;

    void run();
    void listen();
    void note(const std::function<void()>& change)
    {
        {
            std::lock_guard lock(mutex);
            change();
        }
        // The main loop checks what a test waits for after each task it runs.
        MainQueue::async([] {});
    }

    static void onSocket(SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* socket,
                         gpointer data);
    static void onMessage(SoupWebsocketConnection* socket, gint type, GBytes* bytes, gpointer data);
    static void onClosed(SoupWebsocketConnection* socket, gpointer data);
};

void LoopbackWebSocketServer::State::run()
{
    g_main_context_push_thread_default(context.get());
    listen();
    {
        std::lock_guard lock(mutex);
        ready = true;
    }
    started.notify_all();
    if (port != 0)
        g_main_loop_run(loop.get());
    for (auto& socket : sockets)
        g_signal_handlers_disconnect_by_data(socket.get(), this);
    sockets.clear();
    if (server)
        soup_server_disconnect(server.get());
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
    server.reset();
    g_main_context_pop_thread_default(context.get());
}

void LoopbackWebSocketServer::State::listen()
{
    GError* failure = nullptr;
    GRef<GTlsCertificate> certificate;
    if (certificateFolder) {
        certificate = GRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_files(
            (*certificateFolder / "certificate.pem").c_str(), (*certificateFolder / "key.pem").c_str(), &failure));
        if (!certificate) {
            error = failure ? failure->message : "the certificate cannot be read";
            g_clear_error(&failure);
            return;
        }
    }
    server = GRef<SoupServer>::adopt(
        static_cast<SoupServer*>(g_object_new(SOUP_TYPE_SERVER, "tls-certificate", certificate.get(), nullptr)));
    std::vector<char*> offered;
    for (auto& protocol : protocols)
        offered.push_back(protocol.data());
    offered.push_back(nullptr);
    soup_server_add_websocket_handler(server.get(), "/echo", nullptr, protocols.empty() ? nullptr : offered.data(),
                                      onSocket, this, nullptr);
    const auto options = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY
                                                              | (certificate ? SOUP_SERVER_LISTEN_HTTPS : 0));
    if (!soup_server_listen_local(server.get(), 0, options, &failure)) {
        error = failure ? failure->message : "no loopback port";
        g_clear_error(&failure);
        return;
    }
    GSList* uris = soup_server_get_uris(server.get());
    port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

void LoopbackWebSocketServer::State::onSocket(SoupServer*, SoupServerMessage* message, const char*,
                                              SoupWebsocketConnection* socket, gpointer data)
{
    auto& self = *static_cast<State*>(data);
    HttpFields fields;
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message),
        [](const char* name, const char* value, gpointer into) { static_cast<HttpFields*>(into)->emplace_back(name, value); },
        &fields);
    // The tests' large messages are the client's bound to test, not the server's.
    soup_websocket_connection_set_max_incoming_payload_size(socket, 0);
    g_signal_connect(socket, "message", G_CALLBACK(onMessage), &self);
    g_signal_connect(socket, "closed", G_CALLBACK(onClosed), &self);
    self.sockets.push_back(GRef<SoupWebsocketConnection>::retain(socket));
    self.note([&] {
        self.handshakes.push_back(std::move(fields));
        ++self.open;
    });
}

void LoopbackWebSocketServer::State::onMessage(SoupWebsocketConnection* socket, gint type, GBytes* bytes, gpointer)
{
    if (type == SOUP_WEBSOCKET_DATA_TEXT) {
        gsize size = 0;
        const auto* start = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        const std::string text(start ? start : "", size);
        if (text.starts_with("close ")) {
            char* rest = nullptr;
            const long code = std::strtol(text.c_str() + 6, &rest, 10);
            soup_websocket_connection_close(socket, static_cast<gushort>(code), *rest ? rest + 1 : nullptr);
            return;
        }
        if (text.starts_with("send ")) {
            const std::string payload(std::strtoul(text.c_str() + 5, nullptr, 10), 'x');
            soup_websocket_connection_send_binary(socket, payload.data(), payload.size());
            return;
        }
    }
    soup_websocket_connection_send_message(socket, static_cast<SoupWebsocketDataType>(type), bytes);
}

void LoopbackWebSocketServer::State::onClosed(SoupWebsocketConnection* socket, gpointer data)
{
    auto& self = *static_cast<State*>(data);
    const int code = soup_websocket_connection_get_close_code(socket);
    self.note([&] {
        self.closeCodes.push_back(code == 0 ? SOUP_WEBSOCKET_CLOSE_ABNORMAL : code);
        --self.open;
    });
}

LoopbackWebSocketServer::LoopbackWebSocketServer(std::vector<std::string> protocols,
                                                 std::optional<std::filesystem::path> certificateFolder)
    : state_(std::make_shared<State>())
    , scheme_(certificateFolder ? "wss" : "ws")
{
    state_->protocols = std::move(protocols);
    state_->certificateFolder = std::move(certificateFolder);
    thread_ = std::thread([state = state_] { state->run(); });
    // Listening takes a moment on the server's own thread; the test needs the port before it goes on.
    std::unique_lock lock(state_->mutex);
    state_->started.wait(lock, [&] { return state_->ready; });
    port_ = state_->port;
    error_ = state_->error;
}

LoopbackWebSocketServer::~LoopbackWebSocketServer()
{
    g_main_context_invoke(
        state_->context.get(),
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        state_->loop.get());
    thread_.join();
}

std::string LoopbackWebSocketServer::url(std::string_view path) const
{
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<HttpFields> LoopbackWebSocketServer::handshakes() const
{
    std::lock_guard lock(state_->mutex);
    return state_->handshakes;
}

std::vector<int> LoopbackWebSocketServer::closeCodes() const
{
    std::lock_guard lock(state_->mutex);
    return state_->closeCodes;
}

int LoopbackWebSocketServer::openSockets() const
{
    std::lock_guard lock(state_->mutex);
    return state_->open;
}

}  // namespace kit::testing
