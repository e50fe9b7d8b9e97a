#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <gio/gio.h>

#include "platform/foundation/Unique.h"
#include "tests/e2e/support/DisplayEnvironment.h"
#include "tests/e2e/support/WebProcesses.h"
#include "tests/e2e/support/WebRecorders.h"
#include "tests/e2e/support/WebTest.h"

namespace kit::testing {
namespace {

using GtkWebEngineTests = WebTest;

HttpReply page(const std::string& title)
{
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/html"}};
    reply.body = "<title>" + title + "</title>";
    return reply;
}

// Runs `command` and gives what it printed, and its exit status.
std::pair<std::string, int> run(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {"", -1};
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    const int status = ::pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(GtkWebEngineTests, without_a_display_installing_fails_with_one_clear_sentence)
{
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const auto [output, status] = run("env -u DISPLAY -u WAYLAND_DISPLAY '" + self.string() + "' --probe-without-display 2>/dev/null");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "no display: set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run\n");
}

TEST_F(GtkWebEngineTests, pages_share_the_warm_web_process)
{
    serve([](const HttpRequest&) { return page("Shared"); });
    auto first = modernView();
    auto second = modernView();
    auto firstNavigation = std::make_shared<NavigationRecorder>();
    auto secondNavigation = std::make_shared<NavigationRecorder>();
    first->setNavigationDelegate(firstNavigation);
    second->setNavigationDelegate(secondNavigation);

    first->loadRequest(request(address("/one")));
    second->loadRequest(request(address("/two")));
    ASSERT_TRUE(waitUntil([&] { return firstNavigation->count("finish") == 1 && secondNavigation->count("finish") == 1; }));
    EXPECT_EQ(webContentProcesses().size(), 1u) << "the warm page and both views share one web process";

    // The same count tells an unrelated page apart: it starts a process of its own.
    engine().setRelatesPages(false);
    auto unrelated = modernView();
    engine().setRelatesPages(true);
    auto unrelatedNavigation = std::make_shared<NavigationRecorder>();
    unrelated->setNavigationDelegate(unrelatedNavigation);
    unrelated->loadRequest(request(address("/three")));
    ASSERT_TRUE(waitUntil([&] { return unrelatedNavigation->count("finish") == 1; }));
    EXPECT_EQ(webContentProcesses().size(), 2u);
}

TEST_F(GtkWebEngineTests, a_killed_web_process_reaches_the_delegate_as_a_crash_and_a_new_one_is_warmed)
{
    serve([](const HttpRequest&) { return page("Victim"); });
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    view->setNavigationDelegate(navigation);
    view->loadRequest(request(address("/victim")));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; }));
    const auto processes = webContentProcesses();
    ASSERT_FALSE(processes.empty());

    for (const pid_t process : processes)
        ASSERT_EQ(::kill(process, SIGKILL), 0);

    ASSERT_TRUE(waitUntil([&] { return navigation->termination.has_value(); }));
    EXPECT_EQ(*navigation->termination, WebProcessTermination::crashed);
    EXPECT_TRUE(waitUntil([] { return engine().isWarm(); })) << "the engine warms another web process";
    view->loadRequest(request(address("/again")));
    ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 2; }));
}

TEST_F(GtkWebEngineTests, the_host_window_keeps_a_page_at_its_views_place_while_it_is_visible)
{
    auto container = View::create({5, 40, 300, 400});
    window->rootViewController()->view()->addSubview(container);
    auto view = ModernWebView::create({10, 20, 200, 100}, nullptr);
    container->addSubview(view);

    ASSERT_TRUE(waitUntil([&] { return content(*view).shownFrame() == Rect(15, 60, 200, 100); }))
        << "shown at the view's place in window coordinates";

    view->setFrame({0, 0, 120, 80});
    EXPECT_TRUE(waitUntil([&] { return content(*view).shownFrame() == Rect(5, 40, 120, 80); }));
    container->setHidden(true);
    EXPECT_TRUE(waitUntil([&] { return !content(*view).shownFrame(); })) << "hidden with its ancestor";
    container->setHidden(false);
    EXPECT_TRUE(waitUntil([&] { return content(*view).shownFrame().has_value(); }));
    view->removeFromSuperview();
    EXPECT_TRUE(waitUntil([&] { return !content(*view).shownFrame(); })) << "hidden outside a window";
}

TEST_F(GtkWebEngineTests, clearing_the_caches_reports_back)
{
    std::optional<bool> cleared;
    engine().removeAllCachedResponses([&](bool done) { cleared = done; });
    ASSERT_TRUE(waitUntil([&] { return cleared.has_value(); }));
    EXPECT_TRUE(*cleared);
}

// An HTTPS server with a certificate nobody signed, made by openssl for "localhost": GLib's TLS on a
// loopback port the kernel picks, each connection answered on a thread of its own, so a handshake the
// engine gives up never holds up the next one.
class SelfSignedServer {
public:
    static std::unique_ptr<SelfSignedServer> start(const std::filesystem::path& folder)
    {
        const auto key = folder / "key.pem";
        const auto certificate = folder / "certificate.pem";
        const auto made = run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=localhost -keyout '"
                              + key.string() + "' -out '" + certificate.string() + "' 2>&1");
        if (made.second != 0)
            return nullptr;
        std::unique_ptr<SelfSignedServer> server(new SelfSignedServer);
        server->certificate_.reset(g_tls_certificate_new_from_files(certificate.c_str(), key.c_str(), nullptr));
        if (!server->certificate_)
            return nullptr;
        const Unique<GInetAddress, g_object_unref> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
        const Unique<GSocketAddress, g_object_unref> any(g_inet_socket_address_new(loopback.get(), 0));
        GSocketAddress* bound = nullptr;
        server->service_.reset(g_threaded_socket_service_new(4));
        if (!g_socket_listener_add_address(G_SOCKET_LISTENER(server->service_.get()), any.get(), G_SOCKET_TYPE_STREAM,
                                           G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr))
            return nullptr;
        server->port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        g_signal_connect(server->service_.get(), "run", G_CALLBACK(answer), server->certificate_.get());
        g_socket_service_start(server->service_.get());
        return server;
    }
    ~SelfSignedServer()
    {
        g_socket_service_stop(service_.get());
        g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
    }
    int port() const { return port_; }

private:
    SelfSignedServer() = default;

    // On a thread of the service: the handshake, the request's head, one small page.
    static gboolean answer(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer certificate)
    {
        const Unique<GIOStream, g_object_unref> tls(
            g_tls_server_connection_new(G_IO_STREAM(connection), G_TLS_CERTIFICATE(certificate), nullptr));
        if (!tls || !g_tls_connection_handshake(G_TLS_CONNECTION(tls.get()), nullptr, nullptr))
            return TRUE;  // the engine refused the certificate
        std::string head;
        char byte = 0;
        GInputStream* in = g_io_stream_get_input_stream(tls.get());
        while (head.find("\r\n\r\n") == std::string::npos && g_input_stream_read(in, &byte, 1, nullptr, nullptr) == 1)
            head.push_back(byte);
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 20\r\nConnection: close\r\n\r\n<title>TLS</title>\r\n";
        g_output_stream_write_all(g_io_stream_get_output_stream(tls.get()), reply.data(), reply.size(), nullptr, nullptr,
                                  nullptr);
        g_io_stream_close(tls.get(), nullptr, nullptr);
        return TRUE;
    }

    Unique<GTlsCertificate, g_object_unref> certificate_;
    Unique<GSocketService, g_object_unref> service_;
    int port_ = 0;
};

TEST_F(GtkWebEngineTests, an_untrusted_certificate_fails_provisionally_except_for_a_development_host)
{
    if (run("command -v openssl").second != 0)
        GTEST_SKIP() << "openssl is not installed";
    const auto folder = DisplayEnvironment::root() / "tls";
    std::filesystem::create_directories(folder);
    auto tls = SelfSignedServer::start(folder);
    ASSERT_TRUE(tls) << "no certificate, or no TLS server on a loopback port";
    const int port = tls->port();

    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    view->setNavigationDelegate(navigation);
    // Under load the engine sometimes ends a handshake it refuses as a cancelled load instead of a
    // certificate failure (seen with other test programs running beside this one); only a certificate
    // failure tells, so a cancelled attempt is made again, a few times at most.
    const auto load = [&](const std::string& host, const std::function<bool()>& ended) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            navigation->failures.clear();
            navigation->events.clear();
            view->loadRequest(request("https://" + host + ":" + std::to_string(port) + "/"));
            if (!waitUntil(ended))
                return;
            if (navigation->failures.empty() || navigation->failures[0].code != NSURLErrorCancelled)
                return;
        }
    };
    load("127.0.0.1", [&] { return navigation->count("failProvisional") == 1; });
    ASSERT_EQ(navigation->failures.size(), 1u);
    EXPECT_EQ(navigation->failures[0].domain, NSURLErrorDomain);
    EXPECT_EQ(navigation->failures[0].code, NSURLErrorServerCertificateUntrusted);
    EXPECT_EQ(navigation->events.back(), "failProvisional");
    EXPECT_EQ(navigation->count("finish"), 0);

    // localhost is this engine's development host: its certificate is let through and the page loads.
    load(developmentHost, [&] { return navigation->count("finish") == 1 || !navigation->failures.empty(); });
    EXPECT_TRUE(navigation->failures.empty()) << navigation->failures[0].code;
    ASSERT_EQ(navigation->count("finish"), 1);
    EXPECT_EQ(view->url()->host(), developmentHost);
}

}  // namespace
}  // namespace kit::testing
