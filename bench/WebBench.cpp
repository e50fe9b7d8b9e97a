#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "bridge/ReactNativeModule.h"
#include "pages/WKWebViewController.h"
#include "platform/foundation/MainQueue.h"
#include "platform/gtk/GtkWebEngine.h"
#include "platform/gtk/InstallGtkWebEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/foundation/Log.h"
#include "platform/web/LegacyWebView.h"
#include "platform/web/ModernWebView.h"
#include "bench/WebBenchSupport.h"
#include "tests/unit/support/LoopbackHttpServer.h"

// A page's load in the WebKitGTK engine, from the request to "finished", for a small page served on
// 127.0.0.1: in a view related to the engine's warm page (its web process is already running), in an
// unrelated view (a web process of its own starts first), and again in a view that has loaded once.
// Medians in milliseconds. Needs a display; without one each benchmark is skipped.

namespace {

using kit::bench::engine;
using kit::bench::loadTimeoutSeconds;
using kit::bench::median;
using kit::bench::WebBenchSetUp;
using Clock = std::chrono::steady_clock;

struct FinishCounter : kit::ModernWebViewNavigationDelegate {
    int finished = 0;
    int failed = 0;
    void didFinishNavigation(const std::shared_ptr<kit::ModernWebView>&) override { ++finished; }
    void didFailProvisionalNavigation(const std::shared_ptr<kit::ModernWebView>&, const kit::URLError&) override { ++failed; }
    void didFailNavigation(const std::shared_ptr<kit::ModernWebView>&, const kit::URLError&) override { ++failed; }
};

// Request to finished, in milliseconds; negative when the load failed or took too long.
double timedLoad(kit::ModernWebView& view, FinishCounter& counter, const std::string& address)
{
    const int finished = counter.finished;
    const int failed = counter.failed;
    const auto start = Clock::now();
    view.loadRequest(kit::URLRequest(*kit::URL::parse(address)));
    const bool done = kit::MainQueue::runUntil([&] { return counter.finished > finished || counter.failed > failed; },
                                               loadTimeoutSeconds);
    const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return done && counter.failed == failed ? milliseconds : -1;
}

// A fresh view per iteration, related to the warm page or not, loading the page once; with
// `countingCreation` the time starts before the view is made, as it does for a page a program opens.
void loadInFreshView(benchmark::State& state, bool related, bool countingCreation = false)
{
    auto& setUp = WebBenchSetUp::shared();
    if (!setUp.skipped.empty()) {
        state.SkipWithError(setUp.skipped.c_str());
        return;
    }
    std::vector<double> times;
    int round = 0;
    for (auto _ : state) {
        const auto made = Clock::now();
        engine().setRelatesPages(related);
        auto view = kit::ModernWebView::create({0, 0, 375, 667}, nullptr);
        engine().setRelatesPages(true);
        auto counter = std::make_shared<FinishCounter>();
        view->setNavigationDelegate(counter);
        const double creation = std::chrono::duration<double, std::milli>(Clock::now() - made).count();
        double milliseconds = timedLoad(*view, *counter, setUp.server->url("/page?" + std::to_string(round++)));
        if (countingCreation && milliseconds >= 0)
            milliseconds += creation;
        if (milliseconds < 0) {
            state.SkipWithError("the page did not load");
            break;
        }
        times.push_back(milliseconds);
        state.SetIterationTime(milliseconds / 1000);
        view.reset();
        // Let the view's page (and an unrelated view's web process) go before the next round.
        kit::MainQueue::runUntil([] { return false; }, 0.05);
    }
    state.counters["median_ms"] = median(times);
    // WebKit keeps the process of a closed page for reuse, so only the first unrelated round starts a
    // web process from nothing: that is the cold number.
    state.counters["first_ms"] = times.empty() ? 0 : times.front();
}

}  // namespace

static void WebLoadInRelatedView(benchmark::State& state)
{
    loadInFreshView(state, true);
}
BENCHMARK(WebLoadInRelatedView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The floor for opening a game page: a bare related view, made and loaded.
static void WebMakeAndLoadRelatedView(benchmark::State& state)
{
    loadInFreshView(state, true, true);
}
BENCHMARK(WebMakeAndLoadRelatedView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

static void WebLoadInUnrelatedView(benchmark::State& state)
{
    loadInFreshView(state, false);
}
BENCHMARK(WebLoadInUnrelatedView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// One view that has loaded the page once, navigating again (a new address each time, so nothing is
// answered from the page cache).
static void WebRenavigateWarmView(benchmark::State& state)
{
    auto& setUp = WebBenchSetUp::shared();
    if (!setUp.skipped.empty()) {
        state.SkipWithError(setUp.skipped.c_str());
        return;
    }
    auto view = kit::ModernWebView::create({0, 0, 375, 667}, nullptr);
    auto counter = std::make_shared<FinishCounter>();
    view->setNavigationDelegate(counter);
    if (timedLoad(*view, *counter, setUp.server->url("/first")) < 0) {
        state.SkipWithError("the page did not load");
        return;
    }
    std::vector<double> times;
    int round = 0;
    for (auto _ : state) {
        const double milliseconds = timedLoad(*view, *counter, setUp.server->url("/again?" + std::to_string(round++)));
        if (milliseconds < 0) {
            state.SkipWithError("the page did not load");
            break;
        }
        times.push_back(milliseconds);
        state.SetIterationTime(milliseconds / 1000);
    }
    state.counters["median_ms"] = median(times);
}
BENCHMARK(WebRenavigateWarmView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The app's own way in: pushGameDetailPage called → the game page's load finished (its progress at 1),
// in the same engine and for the same page; its floor is WebMakeAndLoadRelatedView, a bare related view
// made and loaded, as a program opening the page makes its view. The page is popped between rounds.
static void GamePageOpenThroughTheCommand(benchmark::State& state)
{
    auto& setUp = WebBenchSetUp::shared();
    if (!setUp.skipped.empty()) {
        state.SkipWithError(setUp.skipped.c_str());
        return;
    }
    const auto app = kit::bench::appDelegate();
    auto window = kit::Window::create({0, 0, 375, 812});
    auto navigation = kit::NavigationController::create(kit::ViewController::create());
    window->setRootViewController(navigation);
    app->setWindow(window);
    window->makeKeyAndVisible();
    auto commands = ReactNativeModule::create();

    // As the app does once its first screen is drawn: the next page's view is made ahead, and each
    // round starts once it is there.
    engine().keepSparePage();
    std::vector<double> times;
    // From the command to the page's load under way: the app's own part.
    std::vector<double> untilIssued;
    int round = 0;
    for (auto _ : state) {
        if (!kit::MainQueue::runUntil([] { return engine().hasSparePage(); }, loadTimeoutSeconds)) {
            state.SkipWithError("no spare page was made");
            break;
        }
        const kit::Value game = {{"blockRotation", 2},
                                 {"gameName", "bench"},
                                 {"gameUrl", setUp.server->url("/game?" + std::to_string(round++))},
                                 {"webViewType", "WKWebView"}};
        const auto start = Clock::now();
        std::optional<Clock::time_point> issued;
        commands->pushGameDetailPage(game.dump(), [](kit::Value) {}, [](std::string, std::string) {});
        const bool loaded = kit::MainQueue::runUntil(
            [&] {
                auto page = std::dynamic_pointer_cast<WKWebViewController>(navigation->topViewController());
                if (!page || !page->isViewLoaded())
                    return false;
                if (!issued && page->webView()->isLoading())
                    issued = Clock::now();
                return page->webView()->estimatedProgress() >= 1.0;
            },
            loadTimeoutSeconds);
        const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (issued)
            untilIssued.push_back(std::chrono::duration<double, std::milli>(*issued - start).count());
        if (!loaded) {
            state.SkipWithError("the game page did not load");
            break;
        }
        times.push_back(milliseconds);
        state.SetIterationTime(milliseconds / 1000);
        navigation->popViewController(false);
        kit::MainQueue::runUntil([] { return false; }, 0.05);
    }
    state.counters["median_ms"] = median(times);
    state.counters["until_load_issued_ms"] = median(untilIssued);
    engine().stopKeepingSparePage();
    kit::Application::shared().setDelegate({});
}
BENCHMARK(GamePageOpenThroughTheCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The bare floor: a separate program whose web process loads only an extension binding one method,
// timed by its page the same way. Nanoseconds per call of each round; none when it could not run.
std::vector<double> bareExtensionCalls()
{
    const std::string command = std::string(TALVENOR_BARE_BOUND_CALL) + " " + TALVENOR_BARE_EXTENSION_DIR;
    std::vector<double> rounds;
    if (FILE* output = ::popen(command.c_str(), "r")) {
        for (double perCall = 0; std::fscanf(output, "%lf", &perCall) == 1;)
            rounds.push_back(perCall);
        ::pclose(output);
    }
    return rounds;
}

// A page script's synchronous call of a bound method answered in the page: "AppInvokeModel.getDeviceType"
// as the legacy game page binds it (with its log line, buffered in the web process), against the same
// kind of method with nothing to log in the same engine, and against a bare extension's method (the
// floor). Nanoseconds per call, timed by the page.
static void BoundCallFromPageScript(benchmark::State& state)
{
    auto& setUp = WebBenchSetUp::shared();
    if (!setUp.skipped.empty()) {
        state.SkipWithError(setUp.skipped.c_str());
        return;
    }
    kit::log::setLevel(kit::log::Level::warn);
    auto view = kit::LegacyWebView::create({0, 0, 375, 667});
    kit::ScriptPageObjects objects;
    objects.objects = {{"AppInvokeModel", {{"getDeviceType", kit::Value("ios"), "_______________ios"}}},
                       {"Unlogged", {{"answer", kit::Value("ios"), std::nullopt}}}};
    view->setPageObjects(objects);
    view->loadRequest(kit::URLRequest(*kit::URL::parse(setUp.server->url("/bound"))));
    if (!kit::MainQueue::runUntil([&] { return view->stringByEvaluatingJavaScriptFromString("typeof Unlogged") == "object"; },
                                  loadTimeoutSeconds)) {
        state.SkipWithError("the page did not load");
        kit::log::setLevel(kit::log::Level::info);
        return;
    }
    const auto perCall = [&](const std::string& call) {
        const std::string script = "(() => { const n = 20000; const t0 = performance.now(); for (let i = 0; i < n; ++i) " + call +
                                   "; return (performance.now() - t0) * 1e6 / n; })()";
        return std::strtod(view->stringByEvaluatingJavaScriptFromString(script).c_str(), nullptr);
    };
    std::vector<double> bound, unlogged;
    for (auto _ : state) {
        bound.push_back(perCall("AppInvokeModel.getDeviceType()"));
        unlogged.push_back(perCall("Unlogged.answer()"));
    }
    kit::MainQueue::runUntil([] { return false; }, 0.2);
    kit::log::setLevel(kit::log::Level::info);
    const double bare = median(bareExtensionCalls());
    state.counters["bound_ns"] = median(bound);
    state.counters["unlogged_ns"] = median(unlogged);
    state.counters["bare_extension_ns"] = bare;
    state.counters["ratio_to_bare"] = bare > 0 ? median(bound) / bare : 0;
}
BENCHMARK(BoundCallFromPageScript)->Iterations(7)->Unit(benchmark::kMillisecond);

// The main thread's longest stall, in milliseconds, while a legacy game page floods the app: a million
// calls of a logged bound method, a million of the "console.log" property, a hundred thousand distinct
// lines and a hundred thousand main-queue calls (each reaching this process), measured by a heartbeat
// every 5 ms on the main queue.
// The target is under 100 ms: what a page's loop does must cost the main thread nothing in proportion.
static void LongestMainThreadStallUnderAPageFlood(benchmark::State& state)
{
    auto& setUp = WebBenchSetUp::shared();
    if (!setUp.skipped.empty()) {
        state.SkipWithError(setUp.skipped.c_str());
        return;
    }
    kit::log::setLevel(kit::log::Level::warn);
    std::vector<double> stalls;
    for (auto _ : state) {
        auto view = kit::LegacyWebView::create({0, 0, 375, 667});
        kit::ScriptPageObjects objects;
        objects.objects = {{"AppInvokeModel",
                            {{"getDeviceType", kit::Value("ios"), "_______________ios"}, {"popToUp", std::nullopt, std::nullopt}}}};
        objects.consoleLogProperty = true;
        view->setPageObjects(objects);
        view->loadRequest(kit::URLRequest(*kit::URL::parse(setUp.server->url("/bound"))));
        if (!kit::MainQueue::runUntil([&] { return view->stringByEvaluatingJavaScriptFromString("typeof AppInvokeModel") == "object"; },
                                      loadTimeoutSeconds)) {
            state.SkipWithError("the page did not load");
            break;
        }
        auto last = Clock::now();
        double longest = 0;
        auto heartbeat = kit::MainQueue::every(0.005, [&] {
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        view->stringByEvaluatingJavaScriptFromString(
            "setTimeout(() => { for (let i = 0; i < 1000000; ++i) AppInvokeModel.getDeviceType();"
            " for (let i = 0; i < 1000000; ++i) window['console.log']('same');"
            " for (let i = 0; i < 100000; ++i) window['console.log']('line ' + i);"
            " for (let i = 0; i < 100000; ++i) AppInvokeModel.popToUp(); document.title = 'flooded'; }, 0); 1");
        last = Clock::now();
        kit::MainQueue::runUntil([&] { return view->title() == std::optional<std::string>("flooded"); }, 60);
        kit::MainQueue::runUntil([] { return false; }, 1.5);
        heartbeat.cancel();
        stalls.push_back(longest);
    }
    kit::log::setLevel(kit::log::Level::info);
    state.counters["longest_stall_ms"] = median(stalls);
}
BENCHMARK(LongestMainThreadStallUnderAPageFlood)->Iterations(3)->Unit(benchmark::kMillisecond);
