/*
 * Measures commands and events crossing between native code and a script. One benchmark bounces a
 * counter through kit's bridge, and another does the same bouncing with a bare JSC context and two
 * serial queues, so the gap between their figures is roughly what the bridge adds. The last sends
 * a long run of numbered events one way. In each, the benchmark thread starts a run, sleeps on a
 * Latch that the other side opens, and only then reads what the run recorded.
 */
#include <benchmark/benchmark.h>

#include <jsc/jsc.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "bench/BundleFile.h"
#include "platform/foundation/GRef.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/ScriptBridgeDelegate.h"
#include "platform/script/ScriptEventEmitter.h"
#include "platform/script/ScriptModuleRegistry.h"

// The script runtime against what it is made of: commands from the bundle and events back to it.

namespace {

using Clock = std::chrono::steady_clock;
using kit::bench::BundleFile;

// Waits for the other side to say it is done.
class Latch {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        signal_.notify_all();
    }
    // The flag is tested under the lock, so an open() that comes before wait() is not missed.
    // Lowering it on the way out readies the latch for the next iteration, so one open() releases
    // one waiter.
    void wait()
    {
        std::unique_lock lock(mutex_);
        signal_.wait(lock, [&] { return open_; });
        open_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    bool open_ = false;
};

// NativeModules.ScriptBenchModule: bounce(n) sends "bounced" back to the bundle with n; done(n) ends a run.
class ScriptBenchModule : public kit::ScriptEventEmitter {
public:
    static std::shared_ptr<ScriptBenchModule> create() { return std::shared_ptr<ScriptBenchModule>(new ScriptBenchModule); }
    std::vector<std::string> supportedEvents() const override { return {"start", "bounced", "tick"}; }

    // Needs no lock of its own: the benchmark clears it before a run starts and reads it only
    // after finished has opened.
    std::vector<Clock::time_point> stamps;
    double result = 0;
    Latch finished;

private:
    ScriptBenchModule()
    {
        exportMethod({"", "bounce:(double)n", false}, [this](const kit::ScriptCall& call) {
            stamps.push_back(Clock::now());
            sendEventWithName("bounced", call.argument(0));
        });
        exportMethod({"", "done:(double)n", false}, [this](const kit::ScriptCall& call) {
            // Stored before the latch opens, so the thread that wakes from wait() reads this run's
            // value.
            result = call.argument(0).get<double>();
            finished.open();
        });
    }
};

KIT_SCRIPT_MODULE(ScriptBenchModule, "");

void reportRoundTrips(benchmark::State& state, std::vector<double> microseconds)
{
    std::sort(microseconds.begin(), microseconds.end());
    if (microseconds.empty())
        return;
    // Index picks from the sorted samples: with 1000 of them the median is entry 500 and the 99th
    // percentile entry 990.
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] = microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
}

constexpr int bouncesPerRun = 1000;

}  // namespace

// One round trip: the bundle calls a command, which sends an event back to the bundle, whose listener
// calls the command again. Timed between two arrivals of the command on the module queue.
static void ScriptCommandRoundTrip(benchmark::State& state)
{
    auto bundle = std::make_shared<BundleFile>(R"JS(
const bench = NativeModules.ScriptBenchModule;
const emitter = new NativeEventEmitter(bench);
emitter.addListener('start', () => bench.bounce(0));
emitter.addListener('bounced', (n) => (n < )JS" + std::to_string(bouncesPerRun) + R"JS( ? bench.bounce(n + 1) : bench.done(n)));
)JS");
    auto bridge = kit::ScriptBridge::create(bundle, kit::Value::object());
    auto module = std::dynamic_pointer_cast<ScriptBenchModule>(bridge->moduleForName("ScriptBenchModule"));
    std::vector<double> samples;
    for (auto _ : state) {
        module->stamps.clear();
        module->sendEventWithName("start");
        module->finished.wait();
        // bounce runs for n = 0 to 1000, which leaves 1001 stamps and so 1000 gaps, the number
        // counted per iteration below. Nothing precedes the first stamp, so delivery of the start
        // event is left out.
        for (size_t i = 1; i < module->stamps.size(); ++i)
            samples.push_back(std::chrono::duration<double, std::micro>(module->stamps[i] - module->stamps[i - 1]).count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * bouncesPerRun);
    reportRoundTrips(state, std::move(samples));
}
BENCHMARK(ScriptCommandRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under that: a bare JSC call into a script function that calls a native function, plus the
// same two thread hops per round trip through plain serial queues.
static void BareScriptCallAndTwoHops(benchmark::State& state)
{
    kit::SerialQueue scriptQueue("bench.script");
    kit::SerialQueue moduleQueue("bench.module");
    struct Script {
        kit::GRef<JSCContext> context;
        kit::GRef<JSCValue> bounce;
    } script;
    std::vector<Clock::time_point> stamps;
    Latch finished;
    std::function<void(int)> arrive;

    // Plain pointers for the C callback, which cannot capture. It points at arrive because arrive
    // is still empty here and gets its body further down.
    struct Back {
        std::function<void(int)>* arrive;
        kit::SerialQueue* moduleQueue;
    } back{&arrive, &moduleQueue};
    // The context is made, called and released on scriptQueue; sync holds the benchmark until
    // bounce is ready.
    scriptQueue.sync([&] {
        script.context = kit::GRef<JSCContext>::adopt(jsc_context_new());
        const auto native = kit::GRef<JSCValue>::adopt(jsc_value_new_function(
            script.context.get(), "back",
            G_CALLBACK(+[](int n, gpointer data) {
                auto* to = static_cast<Back*>(data);
                to->moduleQueue->async([to, n] { (*to->arrive)(n); });
            }),
            &back, nullptr, G_TYPE_NONE, 1, G_TYPE_INT));
        jsc_context_set_value(script.context.get(), "back", native.get());
        const auto ignored = kit::GRef<JSCValue>::adopt(
            jsc_context_evaluate(script.context.get(), "function bounce(n) { back(n); }", -1));
        script.bounce = kit::GRef<JSCValue>::adopt(jsc_context_get_value(script.context.get(), "bounce"));
    });
    arrive = [&](int n) {
        stamps.push_back(Clock::now());
        if (n >= bouncesPerRun) {
            finished.open();
            return;
        }
        // n is copied because arrive may have returned before this runs. The call passes n + 1,
        // which returns through back() as the next arrival, so 0 leads to 1 and so on until 1000
        // opens the latch.
        scriptQueue.async([&, n] {
            const auto ignored = kit::GRef<JSCValue>::adopt(
                jsc_value_function_call(script.bounce.get(), G_TYPE_INT, n + 1, G_TYPE_NONE));
        });
    };

    std::vector<double> samples;
    for (auto _ : state) {
        stamps.clear();
        moduleQueue.async([&] { arrive(0); });
        finished.wait();
        for (size_t i = 1; i < stamps.size(); ++i)
            samples.push_back(std::chrono::duration<double, std::micro>(stamps[i] - stamps[i - 1]).count());
    }
    // Waits behind a script call that is still returning, then drops the values on their own
    // queue; left to the destructors, they would go on the benchmark's thread.
    scriptQueue.sync([&] {
        script.bounce.reset();
        script.context.reset();
    });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * bouncesPerRun);
    reportRoundTrips(state, std::move(samples));
}
BENCHMARK(BareScriptCallAndTwoHops)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100,000 events sent from native code in a row, each reaching the bundle's listener; none may be lost.
static void HundredThousandEventsToTheScript(benchmark::State& state)
{
    constexpr int events = 100000;
    // The script's counters live across iterations, so the numbering carries on: the second run
    // sends 100000 to 199999 and done() gets 200000. One number out of place leaves inOrder false
    // for good and makes the reported total negative.
    auto bundle = std::make_shared<BundleFile>(R"JS(
const bench = NativeModules.ScriptBenchModule;
let heard = 0;
let expected = 0;
let inOrder = true;
new NativeEventEmitter(bench).addListener('tick', (n) => {
  if (n !== expected) inOrder = false;
  expected = n + 1;
  if (++heard % )JS" + std::to_string(events) + R"JS( === 0) bench.done(inOrder ? heard : -heard);
});
)JS");
    auto bridge = kit::ScriptBridge::create(bundle, kit::Value::object());
    auto module = std::dynamic_pointer_cast<ScriptBenchModule>(bridge->moduleForName("ScriptBenchModule"));
    double seconds = 0;
    int64_t delivered = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        for (int n = 0; n < events; ++n)
            module->sendEventWithName("tick", delivered + n);
        // The clock stops only once done() has come back, so the rate covers the listener's work
        // as well as the sending.
        module->finished.wait();
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        delivered += events;
        if (module->result <= 0 || static_cast<int64_t>(module->result) != delivered) {
            state.SkipWithError("events were lost or reordered");
            break;
        }
    }
    state.counters["events_per_s"] = seconds > 0 ? static_cast<double>(delivered) / seconds : 0;
}
BENCHMARK(HundredThousandEventsToTheScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
