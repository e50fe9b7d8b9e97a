#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/LobbyWindow.h"
#include "bench/WebBenchSupport.h"
#include "tests/e2e/support/X11Input.h"

// The benchmarks' lobby (bench/apps/lobby) in use, on Talvenor's React Native host against the same app
// on React Native for Web in a bare WebKitGTK window, both driven by the display's own input (XTEST)
// and timed by their windows' frame clocks (needs a display): the frames while the 1,000-row list is
// scrolled, the longest stall of the thread that draws the app while the app's JavaScript is busy for
// 200 ms, and a press of the counter and a typed character each to the frame that shows it.

namespace {

using kit::bench::LobbyWindow;
using Side = std::function<std::unique_ptr<LobbyWindow>(std::string& why)>;

constexpr double waitSeconds = 10;

// The lobby up on one side, or none with the benchmark skipped.
std::unique_ptr<LobbyWindow> open(benchmark::State& state, const Side& side)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run under xvfb-run");
        return nullptr;
    }
    std::string why;
    auto lobby = side(why);
    if (!lobby)
        state.SkipWithError(why.c_str());
    return lobby;
}

Side talvenor()
{
    return [](std::string& why) { return LobbyWindow::talvenor(why); };
}

Side reactNativeWeb(bool everyFrame, std::string query = "")
{
    return [=](std::string& why) { return LobbyWindow::reactNativeWeb(everyFrame, query, why); };
}

// Pumps until `done` holds; false after the wait.
bool pumpUntil(LobbyWindow& lobby, const std::function<bool()>& done)
{
    const double deadline = LobbyWindow::now() + waitSeconds;
    while (!done()) {
        if (LobbyWindow::now() > deadline)
            return false;
        lobby.pump(0.001);
    }
    return true;
}

// A click on the control with this testID; when the button went up.
std::optional<double> click(LobbyWindow& lobby, kit::testing::X11Input& user, const std::string& testID)
{
    const auto point = lobby.onScreen(testID);
    if (!point)
        return std::nullopt;
    user.moveTo(point->x, point->y);
    lobby.pump(0.05);
    user.press();
    lobby.pump(0.03);
    user.release();
    return LobbyWindow::now();
}

// The wheel turned a notch every 16 ms for 1.5 s over the list, down and then up in turns (one
// iteration each): the time per iteration is the mean interval between the frames the window painted
// meanwhile (after the first 100 ms); longest_frame_ms the longest of them.
constexpr int notches = 94;
constexpr double notchSeconds = 0.016;

void scrollTheList(benchmark::State& state, const Side& side)
{
    auto lobby = open(state, side);
    auto user = kit::testing::X11Input::open();
    if (!lobby || !user)
        return;
    const auto list = lobby->onScreen("list");
    if (!list) {
        state.SkipWithError("no list on the screen");
        return;
    }
    user->moveTo(list->x, list->y);
    lobby->pump(0.3);
    bool down = true;
    double longest = 0;
    double frames = 0;
    for (auto _ : state) {
        const double begin = LobbyWindow::now();
        for (int notch = 0; notch < notches; ++notch) {
            lobby->turnTheWheel("list", down);
            lobby->pump(notchSeconds);
        }
        const double end = LobbyWindow::now();
        lobby->pump(0.3);
        down = !down;
        const double from = begin + 0.1;
        const int painted = kit::bench::framesBetween(lobby->frames(), from, end);
        if (painted < 10) {
            state.SkipWithError(("the list hardly moved: " + std::to_string(painted) + " frames").c_str());
            return;
        }
        const auto first = kit::bench::firstFrameAfter(lobby->frames(), from);
        const auto last = std::upper_bound(lobby->frames().begin(), lobby->frames().end(), end) - 1;
        state.SetIterationTime((*last - *first) / (painted - 1));
        longest = std::max(longest, kit::bench::longestGap(lobby->frames(), *first, *last));
        frames += painted;
    }
    state.counters["longest_frame_ms"] = longest * 1000;
    state.counters["frames_per_scroll"] = frames / static_cast<double>(state.iterations());
}

// The work button's press runs a 200 ms busy loop in the app's JavaScript. Counters (ms), the longest
// over the iterations, from the press until 100 ms after the work's result is shown: longest_stall_ms,
// the longest the thread that draws the app went without its 5 ms heartbeat; longest_frame_gap_ms, the
// longest it went without a frame while asked for one every frame.
void stallWhileTheScriptWorks(benchmark::State& state, const Side& side)
{
    auto lobby = open(state, side);
    auto user = kit::testing::X11Input::open();
    if (!lobby || !user)
        return;
    lobby->drawEveryFrame(true);
    lobby->watchMainThread();
    lobby->pump(0.5);
    double stall = 0;
    double frameGap = 0;
    int worked = 0;
    for (auto _ : state) {
        const double before = LobbyWindow::now();
        if (!click(*lobby, *user, "work")) {
            state.SkipWithError("no work button on the screen");
            return;
        }
        const int expected = ++worked;
        if (!pumpUntil(*lobby, [&] { return lobby->shownAt("worked", expected).has_value(); })) {
            state.SkipWithError("the work's result was never shown");
            return;
        }
        const double to = *lobby->shownAt("worked", expected) + 0.1;
        lobby->pump(std::max(0.0, to - LobbyWindow::now()) + 0.05);
        stall = std::max(stall, lobby->longestStall(before, to));
        frameGap = std::max(frameGap, lobby->longestFrameGap(before, to));
        lobby->pump(0.3);
    }
    state.counters["longest_stall_ms"] = stall * 1000;
    state.counters["longest_frame_gap_ms"] = frameGap * 1000;
}

// An input, and the frame that shows what it changed, with the window drawing every frame: frames
// (median over the iterations) counts the frames painted after the input up to and including that one;
// latency_ms the time between. `act` gives the input's time; `what` goes up by one each time.
void inputToItsFrame(benchmark::State& state, const Side& side, const std::string& what,
                     const std::function<std::optional<double>(LobbyWindow&, kit::testing::X11Input&)>& act,
                     const std::function<void(LobbyWindow&, kit::testing::X11Input&)>& prepare = {})
{
    auto lobby = open(state, side);
    auto user = kit::testing::X11Input::open();
    if (!lobby || !user)
        return;
    lobby->drawEveryFrame(true);
    if (prepare)
        prepare(*lobby, *user);
    lobby->pump(0.5);
    std::vector<double> frames, latencies;
    int value = 0;
    for (auto _ : state) {
        const auto input = act(*lobby, *user);
        if (!input) {
            state.SkipWithError("the control is not on the screen");
            return;
        }
        const int expected = ++value;
        std::optional<double> frame;
        if (!pumpUntil(*lobby, [&] {
                const auto shown = lobby->shownAt(what, expected);
                return shown && (frame = kit::bench::firstFrameAfter(lobby->frames(), *shown));
            })) {
            state.SkipWithError(("the change of " + what + " was never shown").c_str());
            return;
        }
        frames.push_back(kit::bench::framesBetween(lobby->frames(), *input, *frame));
        latencies.push_back((*frame - *input) * 1000);
        // Past the display's double-click time, so each press is a click of its own.
        lobby->pump(0.6);
    }
    state.counters["frames"] = kit::bench::median(frames);
    state.counters["latency_ms"] = kit::bench::median(latencies);
}

std::optional<double> pressTheCounter(LobbyWindow& lobby, kit::testing::X11Input& user)
{
    return click(lobby, user, "counter");
}

void focusTheField(LobbyWindow& lobby, kit::testing::X11Input& user)
{
    click(lobby, user, "input");
}

std::optional<double> typeALetter(LobbyWindow&, kit::testing::X11Input& user)
{
    user.type("a");
    return LobbyWindow::now();
}

}  // namespace

static void FrameTimeWhileScrollingTheBenchLobby(benchmark::State& state)
{
    scrollTheList(state, talvenor());
}
BENCHMARK(FrameTimeWhileScrollingTheBenchLobby)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

static void ReactNativeWebFrameTimeWhileScrollingTheBenchLobby(benchmark::State& state)
{
    scrollTheList(state, reactNativeWeb(false));
}
BENCHMARK(ReactNativeWebFrameTimeWhileScrollingTheBenchLobby)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

static void StallWhileTheBenchLobbyWorks(benchmark::State& state)
{
    stallWhileTheScriptWorks(state, talvenor());
}
BENCHMARK(StallWhileTheBenchLobbyWorks)->Unit(benchmark::kMillisecond)->Iterations(3);

static void ReactNativeWebStallWhileTheBenchLobbyWorks(benchmark::State& state)
{
    stallWhileTheScriptWorks(state, reactNativeWeb(false, "?stalls"));
}
BENCHMARK(ReactNativeWebStallWhileTheBenchLobbyWorks)->Unit(benchmark::kMillisecond)->Iterations(3);

static void PressToItsFrameInTheBenchLobby(benchmark::State& state)
{
    inputToItsFrame(state, talvenor(), "count", pressTheCounter);
}
BENCHMARK(PressToItsFrameInTheBenchLobby)->Unit(benchmark::kMillisecond)->Iterations(10);

static void ReactNativeWebPressToItsFrameInTheBenchLobby(benchmark::State& state)
{
    inputToItsFrame(state, reactNativeWeb(true), "count", pressTheCounter);
}
BENCHMARK(ReactNativeWebPressToItsFrameInTheBenchLobby)->Unit(benchmark::kMillisecond)->Iterations(10);

static void KeyToItsFrameInTheBenchLobby(benchmark::State& state)
{
    inputToItsFrame(state, talvenor(), "text", typeALetter, focusTheField);
}
BENCHMARK(KeyToItsFrameInTheBenchLobby)->Unit(benchmark::kMillisecond)->Iterations(10);

static void ReactNativeWebKeyToItsFrameInTheBenchLobby(benchmark::State& state)
{
    inputToItsFrame(state, reactNativeWeb(true), "text", typeALetter, focusTheField);
}
BENCHMARK(ReactNativeWebKeyToItsFrameInTheBenchLobby)->Unit(benchmark::kMillisecond)->Iterations(10);
