#include "tools/BundleServe.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/BundleBuild.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* usage = "usage: talvenor bundle serve APP_DIR [--port N]";
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The server's process group, once it has one: a stop signal goes on to all of it.
volatile sig_atomic_t serverGroup = 0;
volatile sig_atomic_t stopAsked = 0;

void forwardStop(int signal)
{
    stopAsked = 1;
    if (serverGroup > 0)
        ::kill(-static_cast<pid_t>(serverGroup), signal);
}

// Starts Node.js on the script in a new process group, with the stop signals at their defaults; its pid,
// or -1. The stop signals are blocked here until the group is known, so none goes astray.
pid_t spawnServer(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : stopSignals)
        sigaddset(&stops, signal);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &stops);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &stops, &before);
    pid_t child = -1;
    const int failed = posix_spawnp(&child, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed == 0)
        serverGroup = child;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (failed != 0) {
        std::fprintf(stderr, "talvenor bundle serve: cannot run Node.js: %s\n", std::strerror(failed));
        return -1;
    }
    return child;
}

// Waits for Node.js to end, then ends what is left of its group (a worker it did not stop) and reaps it:
// this process is their subreaper, so nothing of the server outlives the command. Node.js's wait status.
int waitForServer(pid_t child)
{
    siginfo_t info{};
    // WNOWAIT keeps Node.js a zombie, so its group's id cannot be taken by another group meanwhile.
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ::kill(-child, SIGKILL);
    int status = 0;
    int reaped = 0;
    while ((reaped = ::waitpid(-child, &status, 0)) > 0 || (reaped < 0 && errno == EINTR)) {
    }
    return info.si_code == CLD_EXITED ? info.si_status : -1;
}

}  // namespace

std::optional<BundleServeOptions> parseBundleServe(int argc, char** argv)
{
    BundleServeOptions options;
    bool haveApp = false;
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--port" && i + 1 < argc) {
            const std::string value = argv[++i];
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 1 || port > 65535) {
                std::fprintf(stderr, "talvenor bundle serve: --port takes a port from 1 to 65535, not \"%s\"\n",
                             value.c_str());
                return std::nullopt;
            }
            options.port = static_cast<int>(port);
        } else if (!argument.starts_with("--") && !haveApp) {
            options.app = argument;
            haveApp = true;
        } else {
            std::fprintf(stderr, "talvenor bundle serve: unexpected '%s'\n%s\n", argument.c_str(), usage);
            return std::nullopt;
        }
    }
    if (!haveApp) {
        std::fprintf(stderr, "talvenor bundle serve: which app directory?\n%s\n", usage);
        return std::nullopt;
    }
    return options;
}

int runBundleServe(int argc, char** argv)
{
    const auto options = parseBundleServe(argc, argv);
    if (!options)
        return 2;
    const fs::path tools = reactNativeToolchain();
    if (!hasReactNativeToolchain(tools, "talvenor bundle serve", "serve.js"))
        return 1;
    // Metro's workers that Node.js leaves behind come to this process, which ends them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct sigaction stop {};
    stop.sa_handler = forwardStop;
    sigemptyset(&stop.sa_mask);
    for (int signal : stopSignals)
        ::sigaction(signal, &stop, nullptr);
    // Node.js runs the script with its arguments as they are: no shell reads them.
    const pid_t child = spawnServer({"node", (tools / "tools" / "serve.js").string(), fs::absolute(options->app).string(),
                                     std::to_string(options->port)});
    if (child < 0)
        return 1;
    const int status = waitForServer(child);
    if (status == 0 || (stopAsked && status == -1))
        return 0;
    if (status == 2)
        return 2;
    std::fprintf(stderr, "talvenor bundle serve: Metro's server for %s stopped with a failure\n", options->app.c_str());
    return 1;
}
