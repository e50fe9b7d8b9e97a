#include <gtest/gtest.h>

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/support/ProgramTest.h"
#include "tests/unit/support/LoopbackHttpServer.h"

// The web inspector belongs to development runs: asked for with --development or switched on in
// Info.plist. WebKit's remote inspector listens only in such a run given --inspector; a normal run
// never has it, whatever its environment says.
namespace {

using kit::testing::LoopbackHttpServer;

constexpr char lobby[] = "AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));\n"
                         "NativeModules.SplashScreen.hide();\n";

// A TCP connection to loopback succeeds only while something is listening, so the result of
// connect is the answer. The socket is closed either way, because callers poll this many times.
bool listensOn(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go in network byte order: 9222 is 0x2406, which a little-endian machine
    // would otherwise send as 0x0624, port 1572.
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

class DevelopmentRunTest : public kit::testing::ProgramTest { };

TEST_F(DevelopmentRunTest, TheRemoteInspectorListensOnlyInADevelopmentRun)
{
    const int port = LoopbackHttpServer::closedPort();
    const auto portText = std::to_string(port);
    struct Case {
        const char* what;
        std::string infoEntries;
        std::vector<std::string> options;
        bool listens;
    };
    // The first two cases turn development on by different routes and name the port as an option.
    // The third has only the environment variable, which must not be enough.
    const Case cases[] = {
        {"--development", "", {"--development", "--inspector", portText}, true},
        {"TalvenorDevelopment in Info.plist", "<key>TalvenorDevelopment</key><true/>", {"--inspector", portText}, true},
        {"a normal run whose environment asks for it", "", {}, false},
    };
    // Set for every case: only a development run may use it.
    ::setenv("WEBKIT_INSPECTOR_SERVER", ("127.0.0.1:" + portText).c_str(), 1);
    for (const auto& run : cases) {
        SCOPED_TRACE(run.what);
        infoEntries = run.infoEntries;
        startProgram(lobby, false, run.options);
        ASSERT_TRUE(eventually([&] { return saw("Script bundle loaded"); }));
        // A listener can be waited for, but its absence cannot. The normal run is therefore
        // followed until its launch screen is hidden, and the port is tried once after that.
        if (run.listens)
            EXPECT_TRUE(eventually([&] { return listensOn(port); }));
        else
            EXPECT_TRUE(eventually([&] { return saw("SplashScreen: launch screen hidden"); })) << "launching is over";
        EXPECT_EQ(listensOn(port), run.listens);
        EXPECT_EQ(saw("A development run"), run.listens);
        EXPECT_EQ(stop(), 0);
        // The next case waits for the same log lines, and a trace left over from this run could
        // satisfy it at once.
        std::filesystem::remove(trace());
    }
    ::unsetenv("WEBKIT_INSPECTOR_SERVER");
}

// WebKitWebDriver names a loopback address; an automation run refuses any other, which would let the
// network drive its pages.
TEST_F(DevelopmentRunTest, AnAutomationRunRefusesAnInspectorBeyondLoopback)
{
    const int port = LoopbackHttpServer::closedPort();
    ::setenv("WEBKIT_INSPECTOR_SERVER", ("0.0.0.0:" + std::to_string(port)).c_str(), 1);
    startProgram(lobby, false, {"--development", "--automation"});
    ::unsetenv("WEBKIT_INSPECTOR_SERVER");
    ASSERT_TRUE(eventually([&] { return saw("SplashScreen: launch screen hidden"); }));
    EXPECT_TRUE(saw("which is not on this machine's loopback; automation stays off"));
    EXPECT_FALSE(listensOn(port));
    EXPECT_EQ(stop(), 0);
}

// A normal run started by a WebDriver, or by anyone who sets its environment, never listens, nor runs a
// dev server's bundle.
TEST_F(DevelopmentRunTest, AnInspectorOrAutomationOutsideADevelopmentRunIsRefused)
{
    const int port = LoopbackHttpServer::closedPort();
    const struct {
        std::vector<std::string> options;
        const char* told;
    } cases[] = {
        {{"--inspector", "9222"}, "talvenor run: --inspector is for development runs only: add --development\n"},
        {{"--automation"}, "talvenor run: --automation is for development runs only: add --development\n"},
        {{"--automation-container", "legacy"}, "talvenor run: --automation is for development runs only: add --development\n"},
        {{"--dev-server"}, "talvenor run: --dev-server is for development runs only: add --development\n"},
        {{"--dev-server", "http://127.0.0.1:8081"}, "talvenor run: --dev-server is for development runs only: add --development\n"},
    };
    ::setenv("WEBKIT_INSPECTOR_SERVER", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    for (const auto& run : cases) {
        SCOPED_TRACE(run.options.front());
        output = home / "output.txt";
        std::filesystem::remove(output);
        startProgram(lobby, false, run.options);
        int status = 0;
        ASSERT_TRUE(eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; })) << "it stops by itself";
        child = 0;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
        EXPECT_EQ(kit::testing::TemporaryDirectory::read(output), run.told);
        EXPECT_FALSE(listensOn(port));
    }
    ::unsetenv("WEBKIT_INSPECTOR_SERVER");
}

}  // namespace
