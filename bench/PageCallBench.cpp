#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/NotificationNames.h"
#include "bench/BundleFile.h"
#include "bench/WebBenchSupport.h"
#include "common/NativeCallReact.h"
#include "pages/AppInvokeModel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/ScriptWebView.h"
#include "platform/web/ModernWebView.h"

// A page's call of a method that works on the main queue, all the way to the bundle's listener: a legacy
// WebView page of the script layer calls "resetToAccount" on the shared AppInvokeModel, which reaches the
// bundle as "nativeEvent". The floor: a bare one-way script message from a page to the main thread, plus
// one hop to another thread. Both pages are started the same way, by a "message" event the app
// dispatches in them. Latency: one call at a time, median in microseconds. Burst: 10,000 calls from one
// page script, every one of them counted, in calls per second.

namespace {

using Clock = std::chrono::steady_clock;
using kit::bench::median;
using kit::bench::WebBenchSetUp;

constexpr int latencyRounds = 200;
constexpr int burstCalls = 10000;
constexpr double arrivalTimeoutSeconds = 20;

// Counts arrivals on any thread; the main thread waits for them with its loop running.
class Arrivals {
public:
    void arrive()
    {
        std::lock_guard lock(mutex_);
        ++count_;
        last_ = Clock::now();
        // The main thread's wait looks again only after something ran on the main queue. Without this it
        // would notice the arrival it waits for at its next unrelated wakeup, tens of milliseconds on, and
        // every round would start with every process gone idle.
        if (count_ == awaited_)
            kit::MainQueue::async([] {});
    }
    int count() const
    {
        std::lock_guard lock(mutex_);
        return count_;
    }
    Clock::time_point last() const
    {
        std::lock_guard lock(mutex_);
        return last_;
    }
    bool waitFor(int count)
    {
        {
            std::lock_guard lock(mutex_);
            awaited_ = count;
        }
        return kit::MainQueue::runUntil([&] { return this->count() >= count; }, arrivalTimeoutSeconds);
    }

private:
    mutable std::mutex mutex_;
    int count_ = 0;
    int awaited_ = 0;
    Clock::time_point last_;
};

// A page that answers the app's "message" events: "one" makes one call, "burst" 10,000 in a row.
std::string pageCalling(const std::string& call)
{
    return "<!doctype html><title>calls</title><script>window.addEventListener('message', (e) => {"
           " if (e.data === 'one') " + call + ";"
           " else if (e.data === 'burst') for (let i = 0; i < " + std::to_string(burstCalls) + "; ++i) " + call + "; });"
           "</script>";
}

// Latency samples in microseconds and the burst's rate, for a page started by `send`.
struct Measured {
    std::vector<double> latencies;
    double burstRate = 0;
    bool complete = true;
};

Measured measure(Arrivals& arrivals, const std::function<void(const std::string&)>& send)
{
    Measured measured;
    for (int round = 0; round < latencyRounds; ++round) {
        const int before = arrivals.count();
        const auto start = Clock::now();
        send("one");
        if (!arrivals.waitFor(before + 1)) {
            measured.complete = false;
            return measured;
        }
        measured.latencies.push_back(std::chrono::duration<double, std::micro>(arrivals.last() - start).count());
    }
    const int before = arrivals.count();
    const auto start = Clock::now();
    send("burst");
    measured.complete = arrivals.waitFor(before + burstCalls);
    const double seconds = std::chrono::duration<double>(arrivals.last() - start).count();
    measured.burstRate = measured.complete && seconds > 0 ? burstCalls / seconds : 0;
    kit::MainQueue::runUntil([] { return false; }, 0.3);
    measured.complete = measured.complete && arrivals.count() == before + burstCalls;
    return measured;
}

// Hops each message to a thread of its own, as the script layer's events do.
class HoppingHandler : public kit::ScriptMessageHandler {
public:
    explicit HoppingHandler(Arrivals& arrivals) : arrivals_(arrivals) {}
    void didReceiveScriptMessage(const kit::WebScriptMessage&) override
    {
        queue_.async([this] { arrivals_.arrive(); });
    }

private:
    Arrivals& arrivals_;
    kit::SerialQueue queue_{"bench.hop"};
};

std::string dispatchScript(const std::string& data)
{
    return "window.dispatchEvent(new MessageEvent('message', " + kit::toJSON(kit::Value{{"data", data}}) + "));";
}

void reportPair(benchmark::State& state, const Measured& ours, const Measured& bare)
{
    state.counters["latency_us"] = median(ours.latencies);
    state.counters["bare_latency_us"] = median(bare.latencies);
    state.counters["burst_per_s"] = ours.burstRate;
    state.counters["bare_burst_per_s"] = bare.burstRate;
    state.counters["burst_ratio"] = bare.burstRate > 0 ? ours.burstRate / bare.burstRate : 0;
}

}  // namespace

static void MainQueuePageCallToBundleListener(benchmark::State& state)
{
    auto& setUp = WebBenchSetUp::shared();
    if (!setUp.skipped.empty()) {
        state.SkipWithError(setUp.skipped.c_str());
        return;
    }
    kit::log::setLevel(kit::log::Level::warn);
    const std::string base = setUp.server->url("/");

    // The bundle, and the app's forwarding of page events to it.
    Arrivals ours;
    auto bundle = std::make_shared<kit::bench::BundleFile>(
        "new NativeEventEmitter(NativeModules.NativeCallReact).addListener('nativeEvent', () => console.info('arrived'));");
    auto bridge = kit::ScriptBridge::create(bundle, kit::Value::object());
    bridge->setConsoleObserver([&ours](kit::log::Level, const std::string&) { ours.arrive(); });
    NativeCallReact::shareInstace()->setBridge(bridge);
    auto forwarding = kit::NotificationCenter::defaultCenter().addObserver(
        nativeCallReactNotification, nullptr,
        [](const kit::Notification& posted) { NativeCallReact::shareInstace()->callReactNativePopToUp(posted.userInfo); });
    kit::ScriptWebView::setContextHook(AppInvokeModel::getInstance());

    auto component = kit::ScriptWebView::create(false);
    component->setMessaginEnableName("Bridge");
    component->setSource({"", pageCalling("Bridge.resetToAccount()"), base});

    Arrivals bare;
    auto handler = std::make_shared<HoppingHandler>(bare);
    auto configuration = kit::WebViewConfiguration::create();
    configuration->userContentController()->addScriptMessageHandler(handler, "bare");
    auto plain = kit::ModernWebView::create({0, 0, 375, 667}, configuration);
    plain->loadHTMLString(pageCalling("window.webkit.messageHandlers.bare.postMessage(1)"), *kit::URL::parse(base));

    // Ready once the page has its object and the bundle listens (its listener is added on the module
    // queue); then a first call of each goes all the way.
    const bool bound = kit::MainQueue::runUntil([&] { return AppInvokeModel::getInstance()->rncView() == component; },
                                                arrivalTimeoutSeconds);
    kit::MainQueue::runUntil([] { return false; }, 1.0);
    component->postMessage("one");
    plain->evaluateJavaScript(dispatchScript("one"));
    if (!bound || !ours.waitFor(1) || !bare.waitFor(1)) {
        state.SkipWithError("the pages or the bundle did not get ready");
    } else {
        Measured measuredOurs, measuredBare;
        for (auto _ : state) {
            measuredOurs = measure(ours, [&](const std::string& data) { component->postMessage(data); });
            measuredBare = measure(bare, [&](const std::string& data) { plain->evaluateJavaScript(dispatchScript(data)); });
        }
        if (!measuredOurs.complete || !measuredBare.complete)
            state.SkipWithError("calls were lost");
        reportPair(state, measuredOurs, measuredBare);
    }
    kit::NotificationCenter::defaultCenter().removeObserver(forwarding);
    kit::ScriptWebView::setContextHook(nullptr);
    AppInvokeModel::getInstance()->setRncView(nullptr);
    kit::log::setLevel(kit::log::Level::info);
}
BENCHMARK(MainQueuePageCallToBundleListener)->Iterations(1)->Unit(benchmark::kMillisecond);
