#include <benchmark/benchmark.h>

#include <glib.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BundleFile.h"
#include "platform/foundation/GRef.h"
#include "platform/foundation/MainQueue.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/ScriptEventEmitter.h"
#include "platform/script/ScriptModuleRegistry.h"

// The bridge of a React Native bundle against what it is made of: a native event to its JavaScript
// listener, and a promise-style command's round trip from React Native's JavaScript to its .then, each
// beside a bare JavaScriptCore context on a thread of its own reached through plain condition-variable
// hops, measured in the same process, one after the other in every iteration.

namespace {

using Clock = std::chrono::steady_clock;
using kit::bench::BundleFile;

constexpr auto waitLimit = std::chrono::seconds(20);

// Waits for the other side to say it is done.
class Latch {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        signal_.notify_all();
    }
    // False when nothing came in time.
    bool wait()
    {
        std::unique_lock lock(mutex_);
        const bool opened = signal_.wait_for(lock, waitLimit, [&] { return open_; });
        open_ = false;
        return opened;
    }

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    bool open_ = false;
};

// A thread that runs what it is given, in order, woken by a condition variable: the hop of the floors.
class BareThread {
public:
    BareThread() : thread_([this] { run(); }) {}
    ~BareThread()
    {
        post({});
        thread_.join();
    }
    // An empty task stops the thread.
    void post(std::function<void()> task)
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        wake_.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            if (!task)
                return;
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::thread thread_;
};

// A bare JavaScriptCore context on a thread of its own, with native functions of the benchmark's.
class BareScript {
public:
    using Native = std::function<JSCValue*(JSCContext*, GPtrArray*)>;

    BareScript() { sync([&] { context_ = kit::GRef<JSCContext>::adopt(jsc_context_new()); }); }
    ~BareScript()
    {
        sync([&] {
            functions_.clear();
            context_.reset();
        });
    }

    // Runs on the script's thread.
    void post(std::function<void()> task) { thread_.post(std::move(task)); }
    void sync(const std::function<void()>& task)
    {
        Latch done;
        thread_.post([&] {
            task();
            done.open();
        });
        done.wait();
    }
    // On the script's thread: `name` is a global function calling `native` with its arguments.
    void define(const char* name, Native native)
    {
        functions_.push_back(std::make_unique<Native>(std::move(native)));
        const auto function = kit::GRef<JSCValue>::adopt(jsc_value_new_function_variadic(
            context_.get(), name,
            G_CALLBACK(+[](GPtrArray* arguments, gpointer data) -> JSCValue* {
                auto* native = static_cast<Native*>(data);
                return (*native)(jsc_context_get_current(), arguments);
            }),
            functions_.back().get(), nullptr, JSC_TYPE_VALUE));
        jsc_context_set_value(context_.get(), name, function.get());
    }
    void evaluate(const char* source)
    {
        const auto ignored = kit::GRef<JSCValue>::adopt(jsc_context_evaluate(context_.get(), source, -1));
    }
    // On the script's thread: calls the global function `name` with one number.
    void call(const char* name, int n)
    {
        const auto function = kit::GRef<JSCValue>::adopt(jsc_context_get_value(context_.get(), name));
        const auto ignored = kit::GRef<JSCValue>::adopt(jsc_value_function_call(function.get(), G_TYPE_INT, n, G_TYPE_NONE));
    }
    // On the script's thread: the value of a global expression as JSON.
    kit::Value json(const char* expression)
    {
        const auto value = kit::GRef<JSCValue>::adopt(jsc_context_evaluate(context_.get(), expression, -1));
        char* text = jsc_value_to_json(value.get(), 0);
        auto parsed = kit::Value::parse(text ? text : "null", nullptr, false);
        g_free(text);
        return parsed;
    }

private:
    BareThread thread_;
    kit::GRef<JSCContext> context_;
    std::vector<std::unique_ptr<Native>> functions_;
};

JSCValue* nothing(JSCContext* context) { return jsc_value_new_undefined(context); }

// The time of both sides' scripts, as React Native's performance.now() reads it: milliseconds of the
// monotonic clock.
JSCValue* monotonicNow(JSCContext* context, GPtrArray*)
{
    return jsc_value_new_number(context, static_cast<double>(g_get_monotonic_time()) / 1000.0);
}

double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double percentile99(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// NativeModules.ListenerBenchModule, on the script thread: "tick" events, and arrived(n), synchronous,
// which the listener calls as it runs: the arrival's time.
class ListenerBenchModule : public kit::ScriptEventEmitter {
public:
    static std::shared_ptr<ListenerBenchModule> create()
    {
        return std::shared_ptr<ListenerBenchModule>(new ListenerBenchModule);
    }
    std::vector<std::string> supportedEvents() const override { return {"tick"}; }
    MethodQueue methodQueue() const override { return MethodQueue::script; }

    Clock::time_point arrival;
    double heard = -1;
    Latch arrived;

private:
    ListenerBenchModule()
    {
        exportMethod({"", "arrived:(double)n", true}, [this](const kit::ScriptCall& call) {
            arrival = Clock::now();
            heard = call.argument(0).is_number() ? call.argument(0).get<double>() : -1;
            call.resolve(nullptr);
            arrived.open();
        });
    }
};

KIT_SCRIPT_MODULE(ListenerBenchModule, "");

// NativeModules.ScriptBenchModule, on the module queue as the app's commands are: echo(n) resolves its
// promise with n; "start" and "tick" events; done(result) ends a run with what the script measured.
class ScriptBenchModule : public kit::ScriptEventEmitter {
public:
    static std::shared_ptr<ScriptBenchModule> create() { return std::shared_ptr<ScriptBenchModule>(new ScriptBenchModule); }
    std::vector<std::string> supportedEvents() const override { return {"start", "tick"}; }

    kit::Value result;
    Latch finished;

private:
    ScriptBenchModule()
    {
        exportMethod({"", "echo:(double)n resolve:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                     [](const kit::ScriptCall& call) { call.resolve(call.argument(0)); });
        exportMethod({"", "done:(id)result", false}, [this](const kit::ScriptCall& call) {
            result = call.argument(0);
            finished.open();
        });
    }
};

KIT_SCRIPT_MODULE(ScriptBenchModule, "");

// A bridge running `script` after the tests' React Native app, once the modules it listens to have
// their listeners; null when they never get them.
template <typename Module>
std::shared_ptr<kit::ScriptBridge> bridgeListening(const std::string& script, const std::string& name,
                                                   std::shared_ptr<Module>& module, std::shared_ptr<BundleFile>& bundle)
{
    bundle = std::make_shared<BundleFile>(script);
    auto bridge = kit::ScriptBridge::create(bundle, kit::Value::object());
    module = std::dynamic_pointer_cast<Module>(bridge->moduleForName(name));
    // Until the bundle listens, events are dropped; its addListener comes on the module's queue.
    const auto deadline = Clock::now() + waitLimit;
    while (module && module->listenerCount() == 0 && Clock::now() < deadline)
        kit::MainQueue::runUntil([] { return false; }, 0.01);
    return module && module->listenerCount() > 0 ? bridge : nullptr;
}

constexpr int eventsPerRound = 1000;
constexpr int callsPerRound = 1000;

}  // namespace

// One event at a time: the benchmark's thread sends "tick" through an emitter module's
// sendEventWithName, and React Native's NativeEventEmitter listener calls a synchronous method as it
// runs; the latency from the send to that call, median over every event. The floor, in the same
// iteration: the same thread posts one task to a bare JavaScriptCore context's own thread (one hop),
// which calls a script function that calls a native function (one call). Counters in microseconds.
static void NativeEventToItsScriptListener(benchmark::State& state)
{
    std::shared_ptr<BundleFile> bundle;
    std::shared_ptr<ListenerBenchModule> module;
    auto bridge = bridgeListening(R"JS(
const bench = NativeModules.ListenerBenchModule;
new NativeEventEmitter(bench).addListener('tick', (n) => bench.arrived(n));
)JS",
                                  "ListenerBenchModule", module, bundle);
    if (!bridge) {
        state.SkipWithError("the bundle never listened");
        return;
    }

    BareScript bare;
    Clock::time_point bareArrival;
    Latch bareArrived;
    bare.sync([&] {
        bare.define("arrived", [&](JSCContext* context, GPtrArray*) {
            bareArrival = Clock::now();
            bareArrived.open();
            return nothing(context);
        });
        bare.evaluate("function listener(n) { arrived(n); }");
    });

    std::vector<double> ours, floor;
    for (auto _ : state) {
        for (int n = 0; n < eventsPerRound; ++n) {
            const auto sent = Clock::now();
            module->sendEventWithName("tick", n);
            if (!module->arrived.wait() || module->heard != n) {
                state.SkipWithError("an event did not reach the listener");
                return;
            }
            ours.push_back(std::chrono::duration<double, std::micro>(module->arrival - sent).count());
        }
        for (int n = 0; n < eventsPerRound; ++n) {
            const auto sent = Clock::now();
            bare.post([&bare, n] { bare.call("listener", n); });
            if (!bareArrived.wait()) {
                state.SkipWithError("the bare listener was not called");
                return;
            }
            floor.push_back(std::chrono::duration<double, std::micro>(bareArrival - sent).count());
        }
    }
    state.counters["latency_us"] = median(ours);
    state.counters["p99_us"] = percentile99(ours);
    state.counters["bare_latency_us"] = median(floor);
    state.counters["bare_p99_us"] = percentile99(floor);
    state.counters["events"] = static_cast<double>(ours.size());
}
BENCHMARK(NativeEventToItsScriptListener)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// React Native's JavaScript calls a promise-style method of a module on the module queue, one call at
// a time, each after the last one's .then ran; the script times each with performance.now()'s clock,
// from the call to its .then, median over every call. A round trip goes there and back, so its floor
// has a hop each way: a bare JavaScriptCore context's script makes a promise and calls a native
// function, which posts to a thread of its own, which posts the answer back to the script's thread,
// where a script function resolves the promise and its .then runs. Counters in microseconds.
static void PromiseCommandRoundTrip(benchmark::State& state)
{
    constexpr char loop[] = R"JS(
  const samples = [];
  const next = (n) => {
    if (n === count) return finish(samples);
    const start = now();
    ask(n).then(() => {
      samples.push((now() - start) * 1000);
      next(n + 1);
    });
  };
  next(0);
)JS";
    std::shared_ptr<BundleFile> bundle;
    std::shared_ptr<ScriptBenchModule> module;
    auto bridge = bridgeListening(std::string(R"JS(
const bench = NativeModules.ScriptBenchModule;
const now = globalThis.nativePerformanceNow;
const ask = (n) => bench.echo(n);
const finish = (samples) => bench.done(samples);
new NativeEventEmitter(bench).addListener('start', (count) => {)JS") + loop + "});\n",
                                  "ScriptBenchModule", module, bundle);
    if (!bridge) {
        state.SkipWithError("the bundle never listened");
        return;
    }

    BareScript bare;
    BareThread answering;
    Latch bareFinished;
    bare.sync([&] {
        bare.define("now", monotonicNow);
        bare.define("send", [&](JSCContext* context, GPtrArray* arguments) {
            const int n = arguments->len > 0 ? jsc_value_to_int32(static_cast<JSCValue*>(arguments->pdata[0])) : 0;
            answering.post([&bare, n] { bare.post([&bare, n] { bare.call("answer", n); }); });
            return nothing(context);
        });
        bare.define("finished", [&](JSCContext* context, GPtrArray*) {
            bareFinished.open();
            return nothing(context);
        });
        bare.evaluate(R"JS(
let pending = null;
function answer(n) { const resolve = pending; pending = null; resolve(n); }
const ask = (n) => new Promise((resolve) => { pending = resolve; send(n); });
let measured = [];
const finish = (samples) => { measured = samples; finished(); };
)JS");
        bare.evaluate((std::string("function run(count) {") + loop + "}").c_str());
    });

    std::vector<double> ours, floor;
    for (auto _ : state) {
        module->sendEventWithName("start", callsPerRound);
        if (!module->finished.wait() || !module->result.is_array()
            || module->result.size() != static_cast<size_t>(callsPerRound)) {
            state.SkipWithError("the script's calls did not all come back");
            return;
        }
        for (const auto& sample : module->result)
            ours.push_back(sample.get<double>());
        bare.post([&bare] { bare.call("run", callsPerRound); });
        if (!bareFinished.wait()) {
            state.SkipWithError("the bare script's promises did not all settle");
            return;
        }
        kit::Value measured;
        bare.sync([&] { measured = bare.json("measured"); });
        for (const auto& sample : measured)
            floor.push_back(sample.get<double>());
    }
    state.counters["round_trip_us"] = median(ours);
    state.counters["p99_us"] = percentile99(ours);
    state.counters["bare_round_trip_us"] = median(floor);
    state.counters["bare_p99_us"] = percentile99(floor);
    state.counters["calls"] = static_cast<double>(ours.size());
}
BENCHMARK(PromiseCommandRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// 100,000 events sent from native code in a row, each reaching the bundle's listener in order; none may
// be lost.
static void HundredThousandEventsToTheScript(benchmark::State& state)
{
    constexpr int events = 100000;
    std::shared_ptr<BundleFile> bundle;
    std::shared_ptr<ScriptBenchModule> module;
    auto bridge = bridgeListening(R"JS(
const bench = NativeModules.ScriptBenchModule;
let heard = 0;
let expected = 0;
let inOrder = true;
new NativeEventEmitter(bench).addListener('tick', (n) => {
  if (n !== expected) inOrder = false;
  expected = n + 1;
  if (++heard % )JS" + std::to_string(events) + R"JS( === 0) bench.done(inOrder ? heard : -heard);
});
)JS",
                                  "ScriptBenchModule", module, bundle);
    if (!bridge) {
        state.SkipWithError("the bundle never listened");
        return;
    }
    double seconds = 0;
    int64_t delivered = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        for (int n = 0; n < events; ++n)
            module->sendEventWithName("tick", delivered + n);
        const bool finished = module->finished.wait();
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        delivered += events;
        if (!finished || !module->result.is_number() || module->result.get<double>() != static_cast<double>(delivered)) {
            state.SkipWithError("events were lost or reordered");
            break;
        }
    }
    state.counters["events_per_s"] = seconds > 0 ? static_cast<double>(delivered) / seconds : 0;
}
BENCHMARK(HundredThousandEventsToTheScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
