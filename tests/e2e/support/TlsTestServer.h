#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "platform/foundation/GRef.h"
#include "tests/unit/support/TestCertificate.h"

namespace kit::testing {

// An HTTPS server on 127.0.0.1 and a port the kernel picks, with a certificate made at run time:
// GLib's TLS, each connection answered on a thread of its own, so a handshake a client gives up never
// holds up the next. The handler gets each request's path and gives the whole reply, head included;
// by default a small page titled "TLS". Stops when destroyed.
class TlsTestServer {
public:
    using Handler = std::function<std::string(const std::string& path)>;

    // Whether the openssl command is there to make certificates.
    static bool canMakeCertificates();
    // None when the certificate or the socket cannot be made; `error` says why.
    static std::unique_ptr<TlsTestServer> start(const std::filesystem::path& folder, CertificateFault fault,
                                                std::string& error, Handler handler = {});
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& host, const std::string& path = "/") const;
    // The paths of requests that arrived over a finished handshake.
    std::vector<std::string> paths() const;

    static std::string page(const std::string& title);

private:
    TlsTestServer() = default;
    static gboolean answer(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer self);

    Handler handler_;
    GRef<GTlsCertificate> certificate_;
    GRef<GSocketService> service_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
};

}  // namespace kit::testing
