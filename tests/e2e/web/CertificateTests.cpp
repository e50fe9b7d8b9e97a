/*
 * Checks what happens when a TLS server shows a certificate that should not be accepted. The first
 * test sends each kind of fault through both web views and two URL sessions, under a host name on
 * the development list and one that is not. The second checks that the exception for a listed host
 * does not carry over a redirect to another host. Results arrive through callbacks, so each load
 * waits on the main loop until its recorder or shared slot is filled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URLSession.h"
#include "tests/e2e/support/DisplayEnvironment.h"
#include "tests/e2e/support/TlsTestServer.h"
#include "tests/e2e/support/WebRecorders.h"
#include "tests/e2e/support/WebTest.h"
#include "tests/unit/support/LogLines.h"

// Servers whose certificates fail evaluation, each way, against everything in the app that loads
// over the network: the modern and the legacy web view and the URL session. All refuse them, except
// for a host on the development list.
namespace kit::testing {
namespace {

using CertificateTest = WebTest;

// Does for the legacy view what NavigationRecorder does for the modern one: a load has ended once
// finished has grown or failures is no longer empty.
struct LegacyRecorder : LegacyWebViewDelegate {
    int finished = 0;
    std::vector<URLError> failures;
    void webViewDidFinishLoad(const std::shared_ptr<LegacyWebView>&) override { ++finished; }
    void didFailLoadWithError(const std::shared_ptr<LegacyWebView>&, const URLError& error) override
    {
        failures.push_back(error);
    }
};

// What a URL session's task ended with.
struct Loaded {
    // Empty when no HTTP response came, as when the connection was refused during the handshake.
    std::optional<long> status;
    std::string body;
    std::optional<URLError> error;
};

// Turns the session's callback into a plain return value. The slot is shared with the callback,
// which may still fire after the wait has run out. A timeout is returned as NSURLErrorUnknown, so
// it cannot pass for the certificate errors that the tests expect.
Loaded loadWith(URLSession& session, const std::string& address)
{
    auto loaded = std::make_shared<std::optional<Loaded>>();
    session
        .dataTask(URLRequest(*URL::parse(address)),
                  [loaded](std::string data, std::optional<HTTPURLResponse> response, std::optional<URLError> error) {
                      // Hands the result over to the main thread, where the wait reads it, so the
                      // slot is written and read on one thread whichever thread the session calls
                      // back on.
                      MainQueue::async([loaded, data = std::move(data), response, error] {
                          *loaded = Loaded{response ? std::optional(response->statusCode) : std::nullopt, data, error};
                      });
                  })
        ->resume();
    if (!waitUntil([&] { return loaded->has_value(); }))
        return Loaded{std::nullopt, {}, URLError::withCode(NSURLErrorUnknown)};
    return **loaded;
}

// The exception belongs to the session made here, not to the process: other sessions are not
// affected by this list.
std::shared_ptr<URLSession> sessionTrusting(std::vector<std::string> hosts)
{
    URLSessionConfiguration configuration;
    configuration.developmentCertificateHosts = std::move(hosts);
    return URLSession::create(configuration);
}

}  // namespace

// Runs six rounds, three faults times two hosts. Both host names lead to the same server and the
// same certificate, so a different outcome within one fault can come only from the development
// list. In each round the modern view, the legacy view and the session with the list must agree,
// while the session without one must refuse every time.
TEST_F(CertificateTest, EveryBadCertificateIsRefusedByBothWebViewsAndTheURLSessionButForADevelopmentHost)
{
    if (!TlsTestServer::canMakeCertificates())
        GTEST_SKIP() << "openssl is not installed";
    const auto developing = sessionTrusting({developmentHost});
    // The app's own sessions take the list from Info.plist, which here has none.
    const auto shipped = URLSession::create();

    for (const auto fault : {CertificateFault::selfSigned, CertificateFault::expired, CertificateFault::wrongHost}) {
        SCOPED_TRACE(describe(fault));
        std::string error;
        // Each fault has its own path, so one round's certificate files do not mix with another's.
        // On failure the server is null and error holds the reason.
        auto server = TlsTestServer::start(DisplayEnvironment::root() / "tls" / describe(fault), fault, error);
        ASSERT_TRUE(server) << error;

        for (const std::string host : {"127.0.0.1", developmentHost}) {
            SCOPED_TRACE(host);
            const bool trusted = host == developmentHost;
            const std::string address = server->url(host);

            // Under load the engine sometimes ends a handshake it refuses as a cancelled load instead
            // of a certificate failure (seen with other test programs beside this one), so a cancelled
            // attempt is made again, a few times at most.
            auto modern = modernView();
            auto navigation = std::make_shared<NavigationRecorder>();
            modern->setNavigationDelegate(navigation);
            for (int attempt = 0; attempt < 3; ++attempt) {
                // Forgets the cancelled attempt before this one, so that the wait below sees only
                // the new load and the later check for exactly one failure holds. The events are
                // kept, but a finish ends the loop, so its count cannot pass 1 through a retry.
                navigation->failures.clear();
                modern->loadRequest(request(address));
                ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1 || !navigation->failures.empty(); }));
                // Only a cancelled load is tried again; success or another error ends the loop. If
                // the third attempt is cancelled too, its failure remains and the checks below
                // report it.
                if (navigation->failures.empty() || navigation->failures[0].code != NSURLErrorCancelled)
                    break;
            }
            if (trusted) {
                EXPECT_TRUE(navigation->failures.empty()) << navigation->failures[0].code;
                EXPECT_EQ(navigation->count("finish"), 1);
            } else {
                ASSERT_EQ(navigation->failures.size(), 1u);
                EXPECT_EQ(navigation->failures[0].code, NSURLErrorServerCertificateUntrusted);
                // The refusal comes during the handshake, before any content, so the navigation
                // must end as provisional and not as a committed one that failed.
                EXPECT_EQ(navigation->events.back(), "failProvisional");
                EXPECT_EQ(navigation->count("finish"), 0);
            }
            // Takes the view out of the window, which stays for all the rounds of this test.
            modern->removeFromSuperview();

            auto legacy = legacyView();
            auto delegate = std::make_shared<LegacyRecorder>();
            legacy->setDelegate(delegate);
            for (int attempt = 0; attempt < 3; ++attempt) {
                delegate->failures.clear();
                legacy->loadRequest(request(address));
                ASSERT_TRUE(waitUntil([&] { return delegate->finished == 1 || !delegate->failures.empty(); }));
                if (delegate->failures.empty() || delegate->failures[0].code != NSURLErrorCancelled)
                    break;
            }
            if (trusted) {
                EXPECT_TRUE(delegate->failures.empty()) << delegate->failures[0].code;
                // Reading the title proves that the server's page was loaded, not just that some
                // load finished.
                EXPECT_EQ(legacy->stringByEvaluatingJavaScriptFromString("document.title"), "TLS");
            } else {
                ASSERT_EQ(delegate->failures.size(), 1u);
                EXPECT_EQ(delegate->failures[0].code, NSURLErrorServerCertificateUntrusted);
                EXPECT_EQ(delegate->finished, 0);
            }
            legacy->removeFromSuperview();

            // Created before the session's load, whose log line is checked below.
            LogLines log;
            const auto loaded = loadWith(*developing, address);
            if (trusted) {
                EXPECT_FALSE(loaded.error) << loaded.error->code;
                EXPECT_EQ(loaded.status, 200);
                EXPECT_EQ(loaded.body, "<title>TLS</title>");
            } else {
                ASSERT_TRUE(loaded.error);
                EXPECT_EQ(loaded.error->code, NSURLErrorServerCertificateUntrusted);
                EXPECT_TRUE(log.any("the server's certificate was not accepted: SSL certificate problem"));
            }
            // Must fail for the development host too, which shows that acceptance depends on the
            // session's own list and not on the host name or on the earlier accepted loads.
            const auto strict = loadWith(*shipped, address);
            ASSERT_TRUE(strict.error) << "a session without development hosts took it";
            EXPECT_EQ(strict.error->code, NSURLErrorServerCertificateUntrusted);
        }
    }
}

// Uses one server under two names: the session accepts its certificate as the development host but
// not as 127.0.0.1. A redirect that stays on the first name must work, and one to the second must
// stop before the request is sent.
TEST_F(CertificateTest, AURLSessionGoesFromADevelopmentHostOnlyToHostsWhoseCertificatesItChecks)
{
    if (!TlsTestServer::canMakeCertificates())
        GTEST_SKIP() << "openssl is not installed";
    std::string error;
    std::unique_ptr<TlsTestServer> server;
    // The redirect needs the server's port, which is known only after the start, so the handler
    // reads it through this variable. It is atomic because the handler may run on another thread.
    std::atomic<int> port = 0;
    server = TlsTestServer::start(DisplayEnvironment::root() / "tls" / "redirecting", CertificateFault::selfSigned, error,
                                  [&port](const std::string& path) -> std::string {
                                      // Points back to this same server under its other name, so a
                                      // request that did get through would show up in its list of
                                      // paths.
                                      if (path == "/elsewhere")
                                          return "HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:" + std::to_string(port.load()) +
                                                 "/secret\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                                      if (path == "/nearby")
                                          return "HTTP/1.1 302 Found\r\nLocation: /page\r\nContent-Length: 0\r\n"
                                                 "Connection: close\r\n\r\n";
                                      return TlsTestServer::page("TLS");
                                  });
    ASSERT_TRUE(server) << error;
    // Must come before the first load, or the redirect would name port 0.
    port = server->port();
    const auto session = sessionTrusting({developmentHost});

    // The relative Location keeps the host, so the session follows it to /page and gets 200.
    const auto nearby = loadWith(*session, server->url(developmentHost, "/nearby"));
    EXPECT_FALSE(nearby.error);
    EXPECT_EQ(nearby.status, 200);

    LogLines log;
    const auto elsewhere = loadWith(*session, server->url(developmentHost, "/elsewhere"));
    ASSERT_TRUE(elsewhere.error);
    EXPECT_EQ(elsewhere.error->code, NSURLErrorSecureConnectionFailed);
    EXPECT_TRUE(log.any("whose certificate was not checked; stopped before the request (error -1200)"));
    // The error alone would not show whether the request had left already; the paths the server
    // received do.
    const auto paths = server->paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/secret"), 0) << "the request reached an unchecked server";
}

}  // namespace kit::testing
