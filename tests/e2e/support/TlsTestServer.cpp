#include "tests/e2e/support/TlsTestServer.h"

namespace kit::testing {

bool TlsTestServer::canMakeCertificates()
{
    return kit::testing::canMakeCertificates();
}

std::unique_ptr<TlsTestServer> TlsTestServer::start(const std::filesystem::path& folder, CertificateFault fault,
                                                    std::string& error, Handler handler)
{
    if (!makeCertificate(folder, fault, error))
        return nullptr;
    std::unique_ptr<TlsTestServer> server(new TlsTestServer);
    // answer calls the handler without a check, and calling an empty std::function throws, so a
    // default stands in.
    server->handler_ = handler ? std::move(handler) : [](const std::string&) { return page("TLS"); };
    GError* failure = nullptr;
    server->certificate_ = GRef<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_files((folder / "certificate.pem").c_str(), (folder / "key.pem").c_str(), &failure));
    if (!server->certificate_) {
        error = failure ? failure->message : "the certificate cannot be read";
        g_clear_error(&failure);
        return nullptr;
    }
    const auto loopback = GRef<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    // Port 0 lets the kernel choose; the address that comes back in `boundAddress` holds the real
    // port.
    const auto any = GRef<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
    GSocketAddress* boundAddress = nullptr;
    // At most eight connections are answered at a time, so one that stalls takes up one of eight
    // threads.
    server->service_ = GRef<GSocketService>::adopt(g_threaded_socket_service_new(8));
    const bool added
        = g_socket_listener_add_address(G_SOCKET_LISTENER(server->service_.get()), any.get(), G_SOCKET_TYPE_STREAM,
                                        G_SOCKET_PROTOCOL_TCP, nullptr, &boundAddress, &failure);
    const auto bound = GRef<GSocketAddress>::adopt(boundAddress);
    if (!added) {
        error = failure ? failure->message : "no loopback port";
        g_clear_error(&failure);
        return nullptr;
    }
    server->port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
    // The signal keeps a bare pointer to the server. Handing on the unique_ptr does not move the
    // object, so the pointer stays good while the server lives.
    g_signal_connect(server->service_.get(), "run", G_CALLBACK(answer), server.get());
    // Connections are accepted on the main context, so a test must keep it turning, as
    // ProgramTest::eventually does, or clients wait unanswered.
    g_socket_service_start(server->service_.get());
    return server;
}

TlsTestServer::~TlsTestServer()
{
    // There is no service yet when start gives up over an unreadable certificate.
    if (!service_)
        return;
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
}

std::string TlsTestServer::url(const std::string& host, const std::string& path) const
{
    return "https://" + host + ":" + std::to_string(port_) + path;
}

std::vector<std::string> TlsTestServer::paths() const
{
    // Threads of the service may be adding paths meanwhile, so the copy is made under the lock.
    std::lock_guard lock(mutex_);
    return paths_;
}

std::string TlsTestServer::page(const std::string& title)
{
    const std::string body = "<title>" + title + "</title>";
    // The length counts the body's bytes: for "TLS" it is 7 + 3 + 8 = 18. "Connection: close" fits
    // answer, which serves one request per connection.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// On a thread of the service: the handshake, the request's head, the handler's reply.
gboolean TlsTestServer::answer(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data)
{
    auto& self = *static_cast<TlsTestServer*>(data);
    // A client's idle spare connection must not hold a thread, nor the server's end, for long.
    g_socket_set_timeout(g_socket_connection_get_socket(connection), 10);
    const auto tls = GRef<GIOStream>::adopt(
        g_tls_server_connection_new(G_IO_STREAM(connection), G_TLS_CERTIFICATE(self.certificate_.get()), nullptr));
    if (!tls || !g_tls_connection_handshake(G_TLS_CONNECTION(tls.get()), nullptr, nullptr))
        return TRUE;  // the client refused the certificate
    std::string head;
    char byte = 0;
    GInputStream* in = g_io_stream_get_input_stream(tls.get());
    // Reading ends at the blank line after the head, at 16384 bytes, or when a read fails, times
    // out or meets the end. Without the blank line no path is noted and no reply sent.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 &&
           g_input_stream_read(in, &byte, 1, nullptr, nullptr) == 1)
        head.push_back(byte);
    if (head.find("\r\n\r\n") == std::string::npos)
        return TRUE;  // the client went away before asking
    // In "GET /a HTTP/1.1" the first space is at 3, so the path starts at 4 and runs to the space
    // at 6: "/a".
    const auto pathStart = head.find(' ') + 1;
    const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
    {
        // The lock covers just this step, so handlers can run side by side and may call paths()
        // themselves.
        std::lock_guard lock(self.mutex_);
        self.paths_.push_back(path);
    }
    // Runs on the service's thread, perhaps several at once, so a handler must guard any state it
    // shares.
    const std::string reply = self.handler_(path);
    g_output_stream_write_all(g_io_stream_get_output_stream(tls.get()), reply.data(), reply.size(), nullptr, nullptr,
                              nullptr);
    g_io_stream_close(tls.get(), nullptr, nullptr);
    return TRUE;
}

}  // namespace kit::testing
