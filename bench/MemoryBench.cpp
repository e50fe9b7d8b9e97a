#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BundleFile.h"
#include "bench/SpawnArguments.h"
#include "platform/foundation/Result.h"
#include "tests/e2e/support/WebProcesses.h"
#include "tests/unit/support/LoopbackHttpServer.h"

// Memory with one game page open: the proportional set size (Pss) summed over a program and every
// process it started (WebKit's web and network processes included), for Talvenor with a bundle that
// opens one page, against a bare GTK window with one WebKit view on the same page. And what the web
// process that showed the pages keeps of its own once many have opened and closed. Needs a display.


namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;

constexpr char infoPlist[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleShortVersionString</key><string>0.0.0</string>
<key>stationCode</key><string>bench</string>
<key>domainOwn</key><string>http://127.0.0.1</string>
<key>CrashReporterAppId</key><string>0123456789</string>
</dict></plist>)";

// A number of kilobytes read from a program's process tree; 0 when there is nothing to read.
using Sampler = long (*)(pid_t root);

// One field of a process's smaps_rollup, in kilobytes.
long rollupField(pid_t pid, const std::string& field)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    return 0;
}

// Kilobytes of Pss of the process and all its descendants.
long treePss(pid_t root)
{
    long kilobytes = 0;
    for (pid_t pid : kit::testing::processTree(root))
        kilobytes += rollupField(pid, "Pss:");
    return kilobytes;
}

// Kilobytes of private dirty memory (the heap, the script engine's, what it wrote of its own) of the
// largest web content process in the tree: the one the game pages shared. Pss would also carry the
// process's share of libraries, which moves whenever another program maps or unmaps them.
long webProcessPrivate(pid_t root)
{
    long largest = 0;
    for (pid_t pid : kit::testing::processTree(root)) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name.starts_with("WebKitWebProces"))
            largest = std::max(largest, rollupField(pid, "Private_Dirty:"));
    }
    return largest;
}

// Kilobytes the sampler reads once they have stopped moving: the median of the last three seconds of
// samples (one every 200 ms) once their spread is within 1 % of that median and within 2 MB; -1 when
// the deadline comes first or the tree is gone. A page that has loaded still grows for a while as its
// processes fill their caches and free what loading took, with pauses on the way that three quiet
// samples took for the end (one benchmark read 148, 208 and 202 MB in three runs). Pss also shares
// library pages with every other process mapping them, so other programs starting and stopping move it.
long settled(Sampler sample, pid_t root, std::chrono::steady_clock::time_point deadline)
{
    constexpr size_t window = 16;
    constexpr long absoluteKilobytes = 2048;
    std::deque<long> samples;
    for (;;) {
        const long kilobytes = sample(root);
        if (kilobytes == 0)
            return -1;
        samples.push_back(kilobytes);
        if (samples.size() > window)
            samples.pop_front();
        if (samples.size() == window) {
            std::vector<long> sorted(samples.begin(), samples.end());
            std::sort(sorted.begin(), sorted.end());
            const long median = sorted[window / 2];
            if (sorted.back() - sorted.front() <= std::min(median / 100, absoluteKilobytes))
                return median;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// The page's script that tells the server it has loaded. Neither program shows its window (headless), so
// no frame is ever drawn to wait for.
constexpr char reportLoaded[] = "window.addEventListener('load', () => fetch('/loaded' + location.search));";

pid_t spawn(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment)
{
    const kit::bench::SpawnArguments spawning(std::move(arguments), extraEnvironment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, spawning.argv()[0], &actions, nullptr, spawning.argv(), spawning.envp());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

// Starts the program, waits until the page has loaded and the memory sampled has settled, and answers
// it in megabytes, or why there is none.
kit::Result<double> memoryWithPageOpen(Sampler sample, const std::function<pid_t(const std::string& address)>& start)
{
    LoopbackHttpServer server([](const HttpRequest&) {
        HttpReply reply;
        reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        reply.body = std::string("<!doctype html><title>game</title><canvas id=c width=375 height=600></canvas><script>"
                                 "const g = document.getElementById('c').getContext('2d');"
                                 "for (let i = 0; i < 200; ++i) { g.fillStyle = `hsl(${i} 80% 50%)`; g.fillRect(i, i, 60, 60); }")
            + reportLoaded + "</script>";
        return reply;
    });
    const pid_t child = start(server.url("/game.html"));
    if (child <= 0)
        return kit::Result<double>::failure("the program did not start");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const auto loaded = [&] {
        for (const auto& request : server.requests())
            if (request.path == "/loaded")
                return true;
        return false;
    };
    while (!loaded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool pageLoaded = loaded();
    const long kilobytes = pageLoaded ? settled(sample, child, deadline) : -1;
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    if (!pageLoaded)
        return kit::Result<double>::failure("the page never loaded");
    if (kilobytes < 0)
        return kit::Result<double>::failure("the memory never settled");
    return static_cast<double>(kilobytes) / 1024;
}

bool skippedWithoutDisplay(benchmark::State& state)
{
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        return false;
    state.SkipWithError("no display: set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run");
    return true;
}

void measure(benchmark::State& state, Sampler sample, const char* counter,
             const std::function<pid_t(const std::string&)>& start)
{
    if (skippedWithoutDisplay(state))
        return;
    double total = 0;
    for (auto _ : state) {
        const auto megabytes = memoryWithPageOpen(sample, start);
        if (!megabytes) {
            state.SkipWithError(megabytes.error().c_str());
            return;
        }
        total += megabytes.value();
    }
    state.counters[counter] = total / static_cast<double>(state.iterations());
}

// Talvenor with a lobby of `lobby` (the tests' React Native app's elements) and one game page opened at once.
void measureTalvenor(benchmark::State& state, const std::string& lobby)
{
    const auto home = std::filesystem::temp_directory_path() / ("talvenor-pss-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    std::ofstream(home / "Info.plist") << infoPlist;
    measure(state, treePss, "pss_mb", [&](const std::string& address) {
        std::ofstream(home / "bundle.js") << kit::bench::BundleFile::reactNativeApp(
            "AppRegistry.registerComponent('TALVENOR', () => () => " + lobby + ");\n"
            "NativeModules.SplashScreen.hide();\n"
            "NativeModules.ReactNativeModule.pushGameDetailPage(JSON.stringify({blockRotation: 2, gameUrl: '"
            + address + "', webViewType: 'WKWebView'}));\n");
        return spawn({TALVENOR_BINARY, "run", "--headless", "--bundle", (home / "bundle.js").string(), "--info",
                      (home / "Info.plist").string(), "--exit-after", "60"},
                     {"XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
                      "XDG_CONFIG_HOME=" + (home / "config").string()});
    });
    std::filesystem::remove_all(home);
}

// Before a measured page reports, it makes and drops some 100 MB of short-lived objects, so that the
// script engine collects what the documents before it left: an idle web process collects on its own
// schedule, which put the same 300 pages anywhere between 43 and 88 MB. The collections this sets off
// are mostly of the young generation, though: documents that lived through an earlier collection wait
// for a full one, which the engine starts by its own rules, so a run now and then still reads a few
// megabytes more, and rarely nearly every closed page (390 MB once in some 16 runs). With
// JSC_useGenerationalGC=false in the environment every collection is full, on both sides alike: a
// setting for telling what pages left behind apart from when the engine last collected, not for the
// table.
constexpr char churn[] = "for (let round = 0; round < 300; ++round) { const made = [];"
                         " for (let i = 0; i < 10000; ++i) made.push({i, text: 'x' + i}); }";

// Talvenor with one game page open, before and after `cycles` game pages have opened and closed. The
// pages are the legacy container's, which a page closes itself (resetToLogin); each of the two measured
// pages tells the server once it has loaded, the server samples once memory has settled, and the first
// page then closes. The bare window goes through the same pages.
struct CycledPages {
    CycledPages(int cycles, Sampler sample) : cycles(cycles), sample(sample) {}
    const int cycles;
    const Sampler sample;
    std::mutex mutex;
    pid_t child = 0;
    std::vector<double> samples;
    LoopbackHttpServer server{[this](const HttpRequest& request) {
        HttpReply reply;
        reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        if (request.path.starts_with("/loaded")) {
            // The server's thread, not the benchmark's: the page waits for its answer while memory settles.
            std::lock_guard lock(mutex);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            samples.push_back(static_cast<double>(settled(sample, child, deadline)) / 1024);
            reply.body = "ok";
        } else if (request.path.starts_with("/measured")) {
            const bool last = request.path.ends_with("last");
            reply.body = std::string("<!doctype html><title>measured</title><script>")
                + "window.addEventListener('load', () => { " + churn + " fetch('/loaded').then(() => { "
                + (last ? "" : "AppInvokeModel.resetToLogin();") + " }); });</script>";
        } else {
            reply.body = "<!doctype html><title>cycle</title><script>window.onload = () =>"
                         " setTimeout(() => AppInvokeModel.resetToLogin(), 0);</script>";
        }
        return reply;
    }};

    // Runs Talvenor through the pages; answers the two samples in megabytes, or why there are none.
    kit::Result<std::vector<double>> runTalvenor(const std::filesystem::path& home)
    {
        const auto game = [&](const std::string& path) {
            return "JSON.stringify({blockRotation: 2, gameUrl: '" + server.url(path) + "', webViewType: 'UIWebView'})";
        };
        std::ofstream(home / "bundle.js") << kit::bench::BundleFile::reactNativeApp(
            "AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));\n"
            "NativeModules.SplashScreen.hide();\n"
            "const open = (game) => NativeModules.ReactNativeModule.pushGameDetailPage(game);\n"
            "(async () => {\n"
            "  await open(" + game("/measured-first") + ");\n"
            "  for (let i = 0; i < " + std::to_string(cycles) + "; ++i) await open(" + game("/cycle") + ");\n"
            "  open(" + game("/measured-last") + ");\n"
            "})();\n");
        return run(2, [&] {
            return spawn({TALVENOR_BINARY, "run", "--headless", "--bundle", (home / "bundle.js").string(), "--info",
                          (home / "Info.plist").string(), "--exit-after", "1200"},
                         {"XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
                          "XDG_CONFIG_HOME=" + (home / "config").string()});
        });
    }

    // Runs the bare window through the same pages (it closes each once loaded) up to the last measured
    // one; answers its sample.
    kit::Result<std::vector<double>> runBare()
    {
        return run(1, [&] {
            return spawn({TALVENOR_BARE_WEB_PAGE, server.url("/measured-last"), std::to_string(cycles), server.url("/cycle")}, {});
        });
    }

private:
    kit::Result<std::vector<double>> run(size_t expected, const std::function<pid_t()>& start)
    {
        {
            std::lock_guard lock(mutex);
            child = start();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(900);
        const auto sampled = [&] {
            std::lock_guard lock(mutex);
            return samples.size();
        };
        while (sampled() < expected && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        using Samples = kit::Result<std::vector<double>>;
        if (sampled() < expected)
            return Samples::failure("the pages did not all open and close");
        if (std::ranges::any_of(samples, [](double megabytes) { return megabytes < 0; }))
            return Samples::failure("the memory never settled");
        return samples;
    }
};

void measureCycles(benchmark::State& state, int cycles, Sampler sample, const char* first, const char* after)
{
    if (skippedWithoutDisplay(state))
        return;
    const auto home = std::filesystem::temp_directory_path() / ("talvenor-cycles-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    std::ofstream(home / "Info.plist") << infoPlist;
    for (auto _ : state) {
        CycledPages pages(cycles, sample);
        const auto megabytes = pages.runTalvenor(home);
        if (!megabytes) {
            state.SkipWithError(megabytes.error().c_str());
            break;
        }
        state.counters[first] = megabytes.value()[0];
        state.counters[after] = megabytes.value()[1];
    }
    std::filesystem::remove_all(home);
}

// The bare window after opening and closing `cycles` of the same pages in views sharing its web process.
void measureBareAfterCycles(benchmark::State& state, int cycles, Sampler sample, const char* counter)
{
    if (skippedWithoutDisplay(state))
        return;
    for (auto _ : state) {
        CycledPages pages(cycles, sample);
        const auto megabytes = pages.runBare();
        if (!megabytes) {
            state.SkipWithError(megabytes.error().c_str());
            break;
        }
        state.counters[counter] = megabytes.value()[0];
    }
}

}  // namespace
static void PssBeforeAndAfterAHundredGamePages(benchmark::State& state)
{
    measureCycles(state, 100, treePss, "pss_first_mb", "pss_after_100_mb");
}
BENCHMARK(PssBeforeAndAfterAHundredGamePages)->Iterations(1)->Unit(benchmark::kMillisecond);

static void PssTalvenorWithOneGamePage(benchmark::State& state)
{
    measureTalvenor(state, "h(View, {})");
}
BENCHMARK(PssTalvenorWithOneGamePage)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same with a page of the app's own in the lobby, which runs in a web process apart from the game's.
static void PssTalvenorWithOneGamePageAndAnAppPage(benchmark::State& state)
{
    measureTalvenor(state, "h(View, {style: {flex: 1}}, h(WebView, {source: {html: '<p>lobby</p>'}, style: {flex: 1}}))");
}
BENCHMARK(PssTalvenorWithOneGamePageAndAnAppPage)->Iterations(3)->Unit(benchmark::kMillisecond);

static void PssBareWebViewWithThePage(benchmark::State& state)
{
    measure(state, treePss, "pss_mb", [](const std::string& address) { return spawn({TALVENOR_BARE_WEB_PAGE, address}, {}); });
}
BENCHMARK(PssBareWebViewWithThePage)->Iterations(3)->Unit(benchmark::kMillisecond);

// The floor after a hundred pages.
static void PssBareWebViewAfterAHundredPages(benchmark::State& state)
{
    measureBareAfterCycles(state, 100, treePss, "pss_mb");
}
BENCHMARK(PssBareWebViewAfterAHundredPages)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the shared web process keeps of its own after three hundred game pages, against the bare
// window's web process after as many.
static void WebProcessBeforeAndAfterThreeHundredGamePages(benchmark::State& state)
{
    measureCycles(state, 300, webProcessPrivate, "private_first_mb", "private_after_300_mb");
}
BENCHMARK(WebProcessBeforeAndAfterThreeHundredGamePages)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BareWebProcessAfterThreeHundredPages(benchmark::State& state)
{
    measureBareAfterCycles(state, 300, webProcessPrivate, "private_mb");
}
BENCHMARK(BareWebProcessAfterThreeHundredPages)->Iterations(1)->Unit(benchmark::kMillisecond);

// The benchmarks' lobby (bench/apps/lobby) at its first screen drawn in a window: the Pss of all
// processes once settled, Talvenor (with the station above, so that nothing but the lobby loads; its
// web process warmed for game pages included) against the same app on React Native for Web in a bare
// GTK4 window with one WebKitGTK view.
namespace {

// Starts the program in `home`, waits until `drawn` says its first screen is up and answers its Pss
// once settled, in megabytes, or why there is none.
kit::Result<double> pssAtTheFirstScreen(const std::function<pid_t(const std::filesystem::path&)>& start,
                                        const std::function<bool(const std::filesystem::path&)>& drawn)
{
    const auto home = std::filesystem::temp_directory_path() / ("talvenor-first-screen-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    std::ofstream(home / "Info.plist") << infoPlist;
    const pid_t child = start(home);
    if (child <= 0)
        return kit::Result<double>::failure("the program did not start");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!drawn(home) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool up = drawn(home);
    const long kilobytes = up ? settled(treePss, child, deadline) : -1;
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    std::filesystem::remove_all(home);
    if (!up)
        return kit::Result<double>::failure("the first screen was never drawn");
    if (kilobytes < 0)
        return kit::Result<double>::failure("the memory never settled");
    return static_cast<double>(kilobytes) / 1024;
}

void measureAtTheFirstScreen(benchmark::State& state, const std::function<pid_t(const std::filesystem::path&)>& start,
                             const std::function<bool(const std::filesystem::path&)>& drawn)
{
    if (skippedWithoutDisplay(state))
        return;
    double total = 0;
    for (auto _ : state) {
        const auto megabytes = pssAtTheFirstScreen(start, drawn);
        if (!megabytes) {
            state.SkipWithError(megabytes.error().c_str());
            return;
        }
        total += megabytes.value();
    }
    state.counters["pss_mb"] = total / static_cast<double>(state.iterations());
}

// Talvenor's first screen is drawn once its trace says the launch screen has gone.
bool launchScreenGone(const std::filesystem::path& home)
{
    std::ifstream trace(home / "trace.jsonl");
    for (std::string line; std::getline(trace, line);)
        if (line.find("\"splash\"") != std::string::npos && line.find("\"shown\":false") != std::string::npos)
            return true;
    return false;
}

}  // namespace

static void PssAtTheBenchLobby(benchmark::State& state)
{
    measureAtTheFirstScreen(state, [](const std::filesystem::path& home) {
        return spawn({TALVENOR_BINARY, "run", "--bundle", TALVENOR_BENCH_LOBBY, "--info", (home / "Info.plist").string(),
                      "--trace", (home / "trace.jsonl").string(), "--exit-after", "120"},
                     {"XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
                      "XDG_CONFIG_HOME=" + (home / "config").string()});
    }, launchScreenGone);
}
BENCHMARK(PssAtTheBenchLobby)->Iterations(3)->Unit(benchmark::kMillisecond);

static void ReactNativeWebPssAtTheBenchLobby(benchmark::State& state)
{
    measureAtTheFirstScreen(state, [](const std::filesystem::path& home) {
        return spawn({TALVENOR_BARE_REACT_NATIVE_WEB, std::string("file://") + TALVENOR_BENCH_LOBBY_WEB + "/index.html",
                      "--stay", (home / "drawn").string()},
                     {"GSK_RENDERER=cairo"});
    }, [](const std::filesystem::path& home) { return std::filesystem::exists(home / "drawn"); });
}
BENCHMARK(ReactNativeWebPssAtTheBenchLobby)->Iterations(3)->Unit(benchmark::kMillisecond);
