#include "tests/e2e/support/ProgramTest.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace kit::testing {
namespace {

constexpr char infoPlist[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleShortVersionString</key><string>9.9.9</string>
<key>stationCode</key><string>e2e</string>
<key>CrashReporterAppId</key><string>0123456789</string>
)";

}  // namespace

pid_t spawnProgram(const std::filesystem::path& home, std::vector<std::string> arguments,
                   const std::filesystem::path& output)
{
    arguments.insert(arguments.begin(), TALVENOR_BINARY);
    return spawnInHome(home, std::move(arguments), output);
}

pid_t spawnInHome(const std::filesystem::path& home, std::vector<std::string> command, const std::filesystem::path& output)
{
    // These pointers aim into the strings of `command`, which must not change before the spawn. It
    // needs at least one entry, since argv[0] names the program.
    std::vector<char*> argv;
    for (auto& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The home's variables stand before the inherited ones, which may name them again: a lookup
    // that takes the first match, as glibc's getenv does, finds the home's value.
    std::vector<std::string> variables = {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                          "XDG_CACHE_HOME=" + (home / "cache").string(),
                                          "XDG_CONFIG_HOME=" + (home / "config").string()};
    for (char** variable = environ; *variable; ++variable)
        variables.emplace_back(*variable);
    // Pointers are taken only once `variables` is complete, as a growing vector moves its strings.
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // A process group of its own, so what it starts (the web engine's processes) goes with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a group numbered like the child's own pid, which lets waitForProgram reach it
    // as -child.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &files, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return spawned == 0 ? child : -1;
}

int waitForProgram(pid_t child, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    bool killed = false;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // The child may have exited by itself just before the SIGKILL, leaving a normal
            // status; the flag still makes the result -1.
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A web process the program started just before it ended can outlive it, holding the test's output
    // open and its display busy: whatever is left of its group goes now.
    ::kill(-child, SIGKILL);
    return !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> ProgramTest::prepareRun(const std::string& bundleSource) const
{
    // Only a bound for a program the test never stops: every test stops it when it is done.
    constexpr int safetySeconds = 300;
    TemporaryDirectory::write(home / "Info.plist", infoPlist + ("<key>domainOwn</key><string>" + domainOwn + "</string>")
                                                       + infoEntries + "</dict></plist>");
    TemporaryDirectory::write(home / "bundle.js",
                              wholeBundle ? bundleSource : TemporaryDirectory::read(TALVENOR_E2E_HARNESS) + "\n" + bundleSource);
    return {"run", "--bundle", (home / "bundle.js").string(), "--info", (home / "Info.plist").string(), "--trace",
            trace().string(), "--exit-after", std::to_string(safetySeconds)};
}

void ProgramTest::startProgram(const std::string& bundleSource, bool windowed, std::vector<std::string> options)
{
    std::vector<std::string> arguments = prepareRun(bundleSource);
    if (!windowed)
        arguments.push_back("--headless");
    arguments.insert(arguments.end(), options.begin(), options.end());
    // `child` holds one pid, so a running program must be stopped before the next start.
    child = spawnProgram(home.path(), std::move(arguments), output);
    ASSERT_GT(child, 0);
}

int ProgramTest::stop()
{
    if (child <= 0)
        return -1;
    ::kill(child, SIGTERM);
    // One that does not stop is killed, and the test sees -1.
    const int status = waitForProgram(child, std::chrono::seconds(60));
    // With the pid cleared, the stop in TearDown after a test's own stop returns at once and
    // cannot signal a reused pid.
    child = 0;
    return status;
}

std::vector<Value> ProgramTest::traced() const
{
    std::vector<Value> lines;
    std::ifstream file(trace());
    for (std::string line; std::getline(file, line);) {
        // A line that gives no object, such as one still being written, is left out; a later call
        // reads the file from its start again and can pick it up whole.
        auto entry = Value::parse(line, nullptr, false);
        if (entry.is_object())
            lines.push_back(std::move(entry));
    }
    return lines;
}

std::vector<std::string> ProgramTest::linesWith(const std::string& text) const
{
    std::vector<std::string> found;
    for (const auto& entry : traced()) {
        // An entry without text counts as "", so an empty search text matches every entry, events
        // included.
        const auto line = entry.value("text", "");
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

std::size_t ProgramTest::consoleLinesWith(const std::string& text) const
{
    std::size_t count = 0;
    for (const auto& entry : traced())
        count += entry.value("type", "") == "console" && entry.value("text", "").find(text) != std::string::npos;
    return count;
}

bool ProgramTest::saw(const std::string& text) const
{
    return !linesWith(text).empty();
}

bool ProgramTest::eventually(const std::function<bool()>& done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Servers of the test's own that answer on the main context (the demo site) keep answering.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    // One last look, since `done` may have come true during the final sleep; with `seconds` at 0
    // it is the only one.
    return done();
}

}  // namespace kit::testing
