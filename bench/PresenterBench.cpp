#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDelegate.h"
#include "bench/SpawnArguments.h"
#include "bench/WebBenchSupport.h"
#include "demo/DemoSite.h"
#include "demo/SlideCaptcha.h"
#include "pages/LKGameGlobalButton.h"
#include "platform/foundation/MainQueue.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/services/captcha/CaptchaManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/ModernWebView.h"

// The presenter (needs a display): the frame time of the demo site's game page while the floating
// button, or the captcha's slider over the page, is dragged, against a bare GTK window of the same size with one web view on the same
// page redrawn every frame; and the cold start to the lobby drawn in the window, against a bare GTK4
// window with one web view. Both sides draw with GTK's cairo renderer, as the app does by default.


namespace {

using Clock = std::chrono::steady_clock;
constexpr int draggedFrames = 240;
constexpr double childTimeoutSeconds = 120;

// Runs a program with GSK_RENDERER=cairo and its stderr thrown away, turning the main loop meanwhile
// when it loads from the demo site (served there); the wall time in milliseconds (negative when it
// failed) and what it printed.
// The process's peak resident set so far (VmHWM), in kilobytes; 0 once it is gone.
long residentPeak(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// With `peakKilobytes`, the program's own peak resident set (its web processes apart) is read until it
// ends, every couple of milliseconds.
double runToEnd(std::vector<std::string> arguments, bool servesDemoSite = false, std::string* output = nullptr,
                long* peakKilobytes = nullptr)
{
    const kit::bench::SpawnArguments spawning(std::move(arguments), {"GSK_RENDERER=cairo"});
    const auto printedFile = std::filesystem::temp_directory_path() / ("talvenor-bench-" + std::to_string(::getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, printedFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, spawning.argv()[0], &actions, nullptr, spawning.argv(), spawning.envp());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (servesDemoSite) {
        kit::MainQueue::runUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, childTimeoutSeconds);
    } else if (peakKilobytes) {
        *peakKilobytes = 0;
        while (::waitpid(child, &status, WNOHANG) != child) {
            *peakKilobytes = std::max(*peakKilobytes, residentPeak(child));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
        ::waitpid(child, &status, 0);
    }
    const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (output) {
        std::ifstream printed(printedFile);
        output->assign(std::istreambuf_iterator<char>(printed), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(printedFile);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? milliseconds : -1;
}

// The game page of the demo site in a shown window, with the app's floating button over it.
struct DraggedPage {
    std::shared_ptr<kit::gtk::GtkHostWindow> host;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::ModernWebView> page;
    std::shared_ptr<LKGameGlobalButton> button;
    std::string address;
    std::string skipped;

    DraggedPage()
    {
        const auto& setUp = kit::bench::WebBenchSetUp::shared();
        if (!setUp.skipped.empty()) {
            skipped = setUp.skipped;
            return;
        }
        const auto site = DemoSite::shared().start(0);
        if (!site) {
            skipped = site.error();
            return;
        }
        address = site.value() + "/game/fish.html";
        host = kit::bench::engine().hostWindow();
        host->present();
        window = kit::Window::create(kit::Screen::mainScreen().bounds());
        window->setRootViewController(kit::ViewController::create());
        window->makeKeyAndVisible();
        page = kit::ModernWebView::create(window->bounds(), nullptr);
        window->rootViewController()->view()->addSubview(page);
        page->loadRequest(kit::URLRequest(*kit::URL::parse(address)));
        if (!kit::MainQueue::runUntil([&] { return page->estimatedProgress() >= 1; }, kit::bench::loadTimeoutSeconds)) {
            skipped = "the game page did not load";
            return;
        }
        kit::bench::appDelegate()->setWindow(window);
        button = LKGameGlobalButton::create({300, 400, 50, 50}, window->bounds());
        kit::MainQueue::runUntil([] { return false; }, 1);  // the page paints and settles
    }
};

// The floor: a bare web view on the same page in a window of the same size, redrawn every frame; its
// painting and frame interval become the bare_ counters.
void countBareFrames(benchmark::State& state, const std::string& address)
{
    std::string printed;
    const auto size = kit::Screen::mainScreen().bounds().size;
    if (runToEnd({TALVENOR_BARE_WEB_FRAMES, address, std::to_string(static_cast<int>(size.width)),
                  std::to_string(static_cast<int>(size.height)), std::to_string(draggedFrames)},
                 true, &printed) < 0) {
        state.SkipWithError("the bare web view did not finish");
        return;
    }
    double barePaint = 0;
    double bareInterval = 0;
    if (std::sscanf(printed.c_str(), "%lf %lf", &barePaint, &bareInterval) == 2) {
        state.counters["bare_paint_ms"] = barePaint;
        state.counters["bare_frame_ms"] = bareInterval;
    }
}

// The captcha's registration, answered from values the demo site issued.
class DemoRegistration : public kit::CaptchaTask {
public:
    void registerChallenge(RegisterCompletion completion) override
    {
        const kit::Value values = DemoSite::shared().captcha().registerSlide();
        completion(kit::CaptchaRegistration{values["gt"], values["challenge"], values["success"]}, std::nullopt);
    }
    void validate(const kit::Value&, ValidateCompletion completion) override { completion(true, std::nullopt); }
    void cancel() override {}
};

}  // namespace

// One iteration: the finger moves the button a little and the window draws the frame. Real time is
// the interval between frames; paint_ms is the frame clock's painting per frame (kit's layers, the
// page, rendering); the bare_ counters are the same for a bare web view redrawn every frame.
static void FrameTimeWhileDraggingTheFloatingButton(benchmark::State& state)
{
    DraggedPage dragged;
    if (!dragged.skipped.empty()) {
        state.SkipWithError(dragged.skipped.c_str());
        return;
    }
    auto& host = *dragged.host;
    kit::Point finger{dragged.button->frame().midX(), dragged.button->frame().midY()};
    host.touch(kit::TouchPhase::began, finger);
    double step = 3;
    const auto framesBefore = host.framesDrawn();
    const double paintBefore = host.drawingSeconds();
    for (auto _ : state) {
        if (finger.y > 650 || finger.y < 150)
            step = -step;
        finger.y += step;
        host.touch(kit::TouchPhase::moved, finger);
        const auto drawn = host.framesDrawn();
        kit::MainQueue::runUntil([&] { return host.framesDrawn() > drawn; }, 1);
    }
    host.touch(kit::TouchPhase::ended, finger);
    const double frames = static_cast<double>(host.framesDrawn() - framesBefore);
    state.counters["paint_ms"] = frames > 0 ? (host.drawingSeconds() - paintBefore) / frames * 1000 : 0;

    countBareFrames(state, dragged.address);
}
BENCHMARK(FrameTimeWhileDraggingTheFloatingButton)->Unit(benchmark::kMillisecond)->Iterations(draggedFrames);

// The same over the captcha: the widget shows its puzzle over the game page and the finger drags the
// slider's thumb, the piece following, one frame at a time.
static void FrameTimeWhileDraggingTheCaptchaSlider(benchmark::State& state)
{
    DraggedPage dragged;
    if (!dragged.skipped.empty()) {
        state.SkipWithError(dragged.skipped.c_str());
        return;
    }
    const std::string base = DemoSite::shared().address() + "/demo/gt/";
    auto manager = kit::CaptchaManager::create(base + "register-slide", base + "validate-slide", 5);
    manager->registerCaptcha(nullptr);
    manager->configureCustomTask(std::make_shared<DemoRegistration>(), nullptr);
    manager->startCaptcha(false);
    if (!kit::MainQueue::runUntil([&] { return manager->awaitsAnswer(); }, kit::bench::loadTimeoutSeconds)) {
        state.SkipWithError("no puzzle came");
        return;
    }
    auto& host = *dragged.host;
    const auto thumb = manager->view()->thumb();
    const kit::Rect frame = thumb->convertRectTo(thumb->bounds(), nullptr);
    kit::Point finger{frame.midX(), frame.midY()};
    const double start = finger.x;
    host.touch(kit::TouchPhase::began, finger);
    double step = 2;
    const auto framesBefore = host.framesDrawn();
    const double paintBefore = host.drawingSeconds();
    for (auto _ : state) {
        if (finger.x > start + 240 || finger.x < start + 2)
            step = -step;
        finger.x += step;
        host.touch(kit::TouchPhase::moved, finger);
        const auto drawn = host.framesDrawn();
        kit::MainQueue::runUntil([&] { return host.framesDrawn() > drawn; }, 1);
    }
    // Lifted back at the start, so nothing is submitted that could pass.
    host.touch(kit::TouchPhase::cancelled, finger);
    const double frames = static_cast<double>(host.framesDrawn() - framesBefore);
    state.counters["paint_ms"] = frames > 0 ? (host.drawingSeconds() - paintBefore) / frames * 1000 : 0;
    manager->stopCaptcha();
    countBareFrames(state, dragged.address);
}
BENCHMARK(FrameTimeWhileDraggingTheCaptchaSlider)->Unit(benchmark::kMillisecond)->Iterations(draggedFrames);

// From exec to the lobby drawn in the window (the shipped bundle against the embedded demo site).
static void ColdStartToLobbyDrawnInTheWindow(benchmark::State& state)
{
    for (auto _ : state) {
        const double wall = runToEnd({TALVENOR_BINARY, "run", "--exit-when-ready"});
        if (wall < 0) {
            state.SkipWithError("talvenor run did not finish cleanly (is there a display?)");
            break;
        }
        state.SetIterationTime(wall / 1000);
    }
}
BENCHMARK(ColdStartToLobbyDrawnInTheWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The floor: exec to the first frame of a bare GTK4 window with one web view after its page loaded.
static void BareWindowWithOneWebView(benchmark::State& state)
{
    for (auto _ : state) {
        const double wall = runToEnd({TALVENOR_BARE_WINDOW_START});
        if (wall < 0) {
            state.SkipWithError("the bare window did not finish cleanly (is there a display?)");
            break;
        }
        state.SetIterationTime(wall / 1000);
    }
}
BENCHMARK(BareWindowWithOneWebView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The UI process's peak resident set by the time its first screen is drawn (the run stops there),
// against the bare window's: MiB, median of the runs. Web processes are not counted on either side.
void peakAtTheFirstScreen(benchmark::State& state, const std::vector<std::string>& arguments)
{
    std::vector<double> peaks;
    for (auto _ : state) {
        long kilobytes = 0;
        if (runToEnd(arguments, false, nullptr, &kilobytes) < 0 || kilobytes == 0) {
            state.SkipWithError("the program did not finish cleanly (is there a display?)");
            return;
        }
        peaks.push_back(static_cast<double>(kilobytes) / 1024);
    }
    state.counters["peak_mib"] = kit::bench::median(peaks);
}

static void PeakMemoryAtTheFirstScreen(benchmark::State& state)
{
    peakAtTheFirstScreen(state, {TALVENOR_BINARY, "run", "--exit-when-ready"});
}
BENCHMARK(PeakMemoryAtTheFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BareWindowPeakMemory(benchmark::State& state)
{
    peakAtTheFirstScreen(state, {TALVENOR_BARE_WINDOW_START});
}
BENCHMARK(BareWindowPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

// The benchmarks' lobby (bench/apps/lobby) on Talvenor against the same app on React Native for Web in a
// bare GTK4 window with one WebKitGTK view, the peer a developer would ship it in on Linux: exec to
// the app's first screen drawn (each process ends there), and the UI process's peak memory by then.
namespace {

const std::string reactNativeWebLobby = std::string("file://") + TALVENOR_BENCH_LOBBY_WEB + "/index.html";

void timeToTheFirstScreen(benchmark::State& state, std::vector<std::string> arguments)
{
    for (auto _ : state) {
        const double wall = runToEnd(arguments);
        if (wall < 0) {
            state.SkipWithError("the program did not finish cleanly (is there a display?)");
            break;
        }
        state.SetIterationTime(wall / 1000);
    }
}

}  // namespace

static void ColdStartToTheBenchLobbyDrawn(benchmark::State& state)
{
    timeToTheFirstScreen(state, {TALVENOR_BINARY, "run", "--bundle", TALVENOR_BENCH_LOBBY, "--exit-when-ready"});
}
BENCHMARK(ColdStartToTheBenchLobbyDrawn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

static void ReactNativeWebColdStartToTheBenchLobbyDrawn(benchmark::State& state)
{
    timeToTheFirstScreen(state, {TALVENOR_BARE_REACT_NATIVE_WEB, reactNativeWebLobby});
}
BENCHMARK(ReactNativeWebColdStartToTheBenchLobbyDrawn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

static void PeakMemoryAtTheBenchLobby(benchmark::State& state)
{
    peakAtTheFirstScreen(state, {TALVENOR_BINARY, "run", "--bundle", TALVENOR_BENCH_LOBBY, "--exit-when-ready"});
}
BENCHMARK(PeakMemoryAtTheBenchLobby)->Unit(benchmark::kMillisecond)->Iterations(5);

static void ReactNativeWebPeakMemoryAtTheBenchLobby(benchmark::State& state)
{
    peakAtTheFirstScreen(state, {TALVENOR_BARE_REACT_NATIVE_WEB, reactNativeWebLobby});
}
BENCHMARK(ReactNativeWebPeakMemoryAtTheBenchLobby)->Unit(benchmark::kMillisecond)->Iterations(5);
