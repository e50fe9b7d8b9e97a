#include "tests/e2e/support/DisplayEnvironment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/foundation/MainQueue.h"
#include "platform/ui/Application.h"
#include "platform/web/WebEngine.h"
#include "tests/e2e/support/SessionBus.h"

namespace kit::testing {
namespace {

constexpr int xvfbStartMilliseconds = 15000;

std::filesystem::path& rootPath()
{
    static std::filesystem::path path;
    return path;
}

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::start(std::string& error)
{
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return nullptr;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = "fork failed";
        return nullptr;
    }
    if (pid == 0) {
        // The display goes when the test program goes, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        const int fd = ::dup(ready[1]);  // without close-on-exec, for Xvfb to write to
        const std::string fdText = std::to_string(fd);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                 "1280x1024x24", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd watched{ready[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&watched, 1, xvfbStartMilliseconds) > 0) {
        char buffer[16];
        const ssize_t count = ::read(ready[0], buffer, sizeof(buffer));
        if (count <= 0)
            break;
        number.append(buffer, static_cast<size_t>(count));
    }
    ::close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        error = "Xvfb did not start (is it installed? scripts/deps installs it)";
        return nullptr;
    }
    return std::unique_ptr<XvfbServer>(new XvfbServer(pid, ":" + number.substr(0, number.find('\n'))));
}

XvfbServer::~XvfbServer()
{
    // Asked to go, it normally goes at once; one that does not within a few seconds is ended, so a test
    // program never hangs at its end waiting for its display.
    ::kill(pid_, SIGTERM);
    for (int look = 0; look < 100; ++look) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
            return;
        ::usleep(50 * 1000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

const std::filesystem::path& DisplayEnvironment::root()
{
    return rootPath();
}

void DisplayEnvironment::SetUp()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "talvenor-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    rootPath() = pattern;
    // Talvenor's own directories, the web engine's data and the desktop's app lists all live here.
    for (const auto& [variable, folder] : {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CACHE_HOME", "cache"},
                                           std::pair{"XDG_CONFIG_HOME", "config"}}) {
        const auto path = rootPath() / folder;
        std::filesystem::create_directories(path);
        ::setenv(variable, path.c_str(), 1);
    }
    std::filesystem::create_directories(rootPath() / "data" / "applications");
    // A home of its own too: what a page manages to save must land where the test can see it.
    std::filesystem::create_directories(rootPath() / "home");
    ::setenv("HOME", (rootPath() / "home").c_str(), 1);
    ::setenv("GTK_A11Y", "none", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    // No session bus unless a test starts its own, whatever the machine has.
    useNoSessionBus();

    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))
        return;
    // A display of our own, and a runtime folder of our own to go with it.
    const auto runtime = rootPath() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::string error;
    xvfb_ = XvfbServer::start(error);
    ASSERT_TRUE(xvfb_) << error;
    ::setenv("DISPLAY", xvfb_->display().c_str(), 1);
}

void DisplayEnvironment::TearDown()
{
    // The engine's window and pages go while their display is still there.
    WebEngine::install(nullptr);
    Application::shared().setURLOpener(nullptr);
    MainQueue::runUntil([] { return false; }, 0.2);
    xvfb_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(rootPath(), ignored);
}

}  // namespace kit::testing
