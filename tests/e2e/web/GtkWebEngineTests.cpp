#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "tests/e2e/support/DisplayEnvironment.h"
#include "tests/e2e/support/TlsTestServer.h"
#include "tests/e2e/support/WebProcesses.h"
#include "tests/e2e/support/WebRecorders.h"
#include "tests/e2e/support/WebTest.h"

namespace kit::testing {
namespace {

using GtkWebEngineTest = WebTest;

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

TEST_F(GtkWebEngineTest, WithoutADisplayInstallingFailsWithOneClearSentence)
{
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const auto [output, status] = run("env -u DISPLAY -u WAYLAND_DISPLAY '" + self.string() + "' --probe-without-display 2>/dev/null");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "no display: set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run\n");
}

TEST_F(GtkWebEngineTest, PagesShareTheWarmWebProcess)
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

TEST_F(GtkWebEngineTest, AKilledWebProcessReachesTheDelegateAsACrashAndANewOneIsWarmed)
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

// The spare page: made ahead, handed to the next page with that page's settings and place, and replaced.
class SparePageTest : public WebTest {
protected:
    void TearDown() override
    {
        engine().stopKeepingSparePage();
        WebTest::TearDown();
    }

    // A legacy page (its objects set after the view is made) and a modern one (other settings) both load
    // in whatever view the engine gives them, and are shown at their view's place; then both close, as
    // when the member leaves the game.
    void expectPagesLoad(const std::string& path)
    {
        auto modern = modernView(nullptr, {0, 0, 200, 300});
        EXPECT_FALSE(engine().hasSparePage()) << "a spare there was is taken by the page";
        auto navigation = std::make_shared<NavigationRecorder>();
        modern->setNavigationDelegate(navigation);
        modern->loadRequest(request(address(path)));
        ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == 1; })) << path;
        EXPECT_EQ(valueOf(*modern, "document.title"), Value("Spare"));
        EXPECT_TRUE(waitUntil([&] { return content(*modern).shownFrame() == Rect(0, 0, 200, 300); }));
        EXPECT_FALSE(modern->canGoBack()) << "the page made ahead has no history of its own";

        auto legacy = legacyView();
        ScriptPageObjects objects;
        objects.objects = {{"AppInvokeModel", {{"getDeviceType", Value("ios"), std::nullopt}}}};
        legacy->setPageObjects(objects);
        legacy->loadRequest(request(address(path + "-legacy")));
        ASSERT_TRUE(waitUntil([&] { return legacy->stringByEvaluatingJavaScriptFromString("AppInvokeModel.getDeviceType()") == "ios"; }));
        modern->removeFromSuperview();
        legacy->removeFromSuperview();
    }
};

TEST_F(SparePageTest, TheNextPageLoadsInTheViewMadeAheadAndAnotherIsMade)
{
    serve([](const HttpRequest&) { return page("Spare"); });
    engine().keepSparePage();
    // Asked for before the first spare is made: a page of its own.
    expectPagesLoad("/early");
    ASSERT_TRUE(waitUntil([] { return engine().hasSparePage(); }));

    // Taken the moment it is made, while its web process is still setting it up.
    expectPagesLoad("/taken");
    EXPECT_TRUE(waitUntil([] { return engine().hasSparePage(); })) << "a new spare follows once the pages that took one closed";
    expectPagesLoad("/next");
}

// The page's own timer, later than the engine's delay before a spare, is the state waited for.
TEST_F(SparePageTest, NoSpareIsMadeWhileAGamePageIsOpen)
{
    serve([](const HttpRequest&) {
        auto reply = page("Spare");
        reply.body += "<script>setTimeout(() => { document.title = 'Later'; }, 1500);</script>";
        return reply;
    });
    engine().keepSparePage();
    ASSERT_TRUE(waitUntil([] { return engine().hasSparePage(); }));
    auto game = modernView();
    game->loadRequest(request(address("/game")));
    ASSERT_TRUE(waitUntil([&] { return valueOf(*game, "document.title") == Value("Later"); }));
    EXPECT_FALSE(engine().hasSparePage()) << "the open game page has the web process without a spare beside it";

    game->removeFromSuperview();
    game.reset();
    EXPECT_TRUE(waitUntil([] { return engine().hasSparePage(); })) << "the spare follows once the game page closed";
}

TEST_F(SparePageTest, AWebProcessDeathTakesTheSpareAndANewOneFollows)
{
    serve([](const HttpRequest&) { return page("Spare"); });
    engine().keepSparePage();
    ASSERT_TRUE(waitUntil([] { return engine().hasSparePage(); }));
    std::vector<pid_t> processes;
    ASSERT_TRUE(waitUntil([&] {
        processes = webContentProcesses();
        return std::all_of(processes.begin(), processes.end(), hasLoadedOurExtension);
    })) << "every web process finishes starting";
    for (const pid_t process : processes)
        ASSERT_EQ(::kill(process, SIGKILL), 0);
    ASSERT_TRUE(waitUntil([] { return !engine().isWarm() || !engine().hasSparePage(); }));

    // Opened before the engine has made a new one: a page of its own, in the new web process.
    expectPagesLoad("/after-death");
    EXPECT_TRUE(waitUntil([] { return engine().isWarm() && engine().hasSparePage(); }));
    expectPagesLoad("/with-new-spare");
}

TEST_F(GtkWebEngineTest, TheHostWindowKeepsAPageAtItsViewsPlaceWhileItIsVisible)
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

TEST_F(GtkWebEngineTest, ClearingTheCachesReportsBack)
{
    std::optional<bool> cleared;
    engine().removeAllCachedResponses([&](bool done) { cleared = done; });
    ASSERT_TRUE(waitUntil([&] { return cleared.has_value(); }));
    EXPECT_TRUE(*cleared);
}

TEST_F(GtkWebEngineTest, AnUntrustedCertificateFailsProvisionallyExceptForADevelopmentHost)
{
    if (!TlsTestServer::canMakeCertificates())
        GTEST_SKIP() << "openssl is not installed";
    std::string error;
    auto tls = TlsTestServer::start(DisplayEnvironment::root() / "tls", CertificateFault::selfSigned, error);
    ASSERT_TRUE(tls) << error;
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
