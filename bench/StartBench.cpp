#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/SpawnArguments.h"
#include "platform/foundation/Value.h"

// Cold start, headless: from starting the process to the launch screen gone, against a bare program that
// creates a script context and evaluates the same React Native bundle (the shipped lobby). The app's
// trace says where its time goes.


namespace {

using Clock = std::chrono::steady_clock;

// Runs a program to its end with its output thrown away, with `extraEnvironment` before its own; the
// wall time in milliseconds, or a negative number when it could not run or did not succeed.
double runToEnd(std::vector<std::string> arguments, std::vector<std::string> extraEnvironment = {})
{
    const kit::bench::SpawnArguments spawning(std::move(arguments), std::move(extraEnvironment));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, spawning.argv()[0], &actions, nullptr, spawning.argv(), spawning.envp());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? milliseconds : -1;
}

// Seconds into the trace of the first line of `type` whose fields match; -1 when there is none.
double traced(const std::filesystem::path& trace, const std::string& type, const kit::Value& fields)
{
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const auto entry = kit::Value::parse(line, nullptr, false);
        if (!entry.is_object() || entry.value("type", "") != type)
            continue;
        bool matches = true;
        for (const auto& [key, value] : fields.items())
            matches = matches && entry.contains(key) && entry[key] == value;
        if (matches)
            return entry.value("t", -1.0);
    }
    return -1;
}

const std::string app = TALVENOR_BINARY;
const std::string bundle = std::filesystem::path(TALVENOR_BINARY).parent_path() / "bundle" / "main.jsbundle";

}  // namespace

// The app from exec to exit, stopping as soon as the shipped bundle has hidden the launch screen.
// Counters (ms, medians would need repetitions): into_main is the process start and library loading
// before main (the wall time of `talvenor --version`), then the trace's own clock from main: the
// launch screen up, the bundle read, the launch screen gone.
static void ColdStartToLaunchScreenGone(benchmark::State& state)
{
    const auto trace = std::filesystem::temp_directory_path() / ("talvenor-start-" + std::to_string(getpid()) + ".jsonl");
    double shown = 0, loaded = 0, hidden = 0;
    for (auto _ : state) {
        // Data and caches of its own each time: the builtin site offers the shipped bundle as an update,
        // which a run installs once the lobby is up, and the next run would read that in its place.
        const auto data = std::filesystem::temp_directory_path() / ("talvenor-start-" + std::to_string(getpid()));
        std::filesystem::remove_all(data);
        const double wall = runToEnd({app, "run", "--headless", "--exit-when-ready", "--trace", trace.string()},
                                     {"XDG_DATA_HOME=" + (data / "data").string(), "XDG_CACHE_HOME=" + (data / "cache").string()});
        std::filesystem::remove_all(data);
        if (wall < 0) {
            state.SkipWithError("talvenor run did not finish cleanly");
            break;
        }
        state.SetIterationTime(wall / 1000);
        // A line missing from the trace fails the benchmark; its -1 is never averaged in as a time (an
        // installed bundle update, read in place of the shipped one, leaves no line of the shipped one).
        const double up = traced(trace, "splash", {{"shown", true}});
        const double read = traced(trace, "log", {{"text", "Script bundle loaded from " + bundle + " (React Native)"}});
        const double gone = traced(trace, "splash", {{"shown", false}});
        if (read < 0) {
            state.SkipWithError(("the trace does not say the React Native bundle was read from " + bundle).c_str());
            break;
        }
        if (up < 0 || gone < 0) {
            state.SkipWithError("the trace does not show the launch screen both up and gone");
            break;
        }
        shown += up;
        loaded += read;
        hidden += gone;
    }
    std::filesystem::remove(trace);
    double intoMain = 0;
    for (int i = 0; i < 5; ++i)
        intoMain += runToEnd({app, "--version"}) / 5;
    const double runs = static_cast<double>(state.iterations());
    state.counters["into_main_ms"] = intoMain;
    state.counters["launch_screen_up_ms"] = shown / runs * 1000;
    state.counters["bundle_read_ms"] = loaded / runs * 1000;
    state.counters["launch_screen_gone_ms"] = hidden / runs * 1000;
}
BENCHMARK(ColdStartToLaunchScreenGone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The floor: exec, create a script context, evaluate the same bundle with its native globals stood in for.
static void BareScriptContextAndBundle(benchmark::State& state)
{
    for (auto _ : state) {
        const double wall = runToEnd({TALVENOR_BARE_START, bundle});
        if (wall < 0) {
            state.SkipWithError("the bare program did not finish cleanly");
            break;
        }
        state.SetIterationTime(wall / 1000);
    }
}
BENCHMARK(BareScriptContextAndBundle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
