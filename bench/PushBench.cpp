#include <benchmark/benchmark.h>

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "bench/BundleFile.h"
#include "demo/PushDistributor.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/ScriptEventEmitter.h"
#include "platform/script/ScriptModuleRegistry.h"
#include "platform/services/push/PushNotificationNames.h"
#include "platform/services/push/PushService.h"
#include "platform/services/push/UnifiedPushConnector.h"
#include "tests/unit/support/PrivateBus.h"

// A push's path, from the distributor's call on the session bus to the bundle's listener, against a
// bare D-Bus method call whose handler sends one script event.

namespace {

using Clock = std::chrono::steady_clock;
constexpr int pushesPerRun = 200;
constexpr const char* appName = "org.talvenor.PushBench";

// NativeModules.PushBenchModule: "tick" for the floor; arrived(n) stamps the listener's call.
class PushBenchModule : public kit::ScriptEventEmitter {
public:
    static std::shared_ptr<PushBenchModule> create() { return std::shared_ptr<PushBenchModule>(new PushBenchModule); }
    std::vector<std::string> supportedEvents() const override { return {"tick"}; }

    std::atomic<int> arrivals{0};
    Clock::time_point lastArrival;

private:
    PushBenchModule()
    {
        exportMethod({"", "arrived:(double)n", false}, [this](const kit::ScriptCall&) {
            lastArrival = Clock::now();
            arrivals.fetch_add(1);
            // Wakes the main loop, which waits for this.
            kit::MainQueue::async([] {});
        });
    }
};

KIT_SCRIPT_MODULE(PushBenchModule, "");

// Sends `call` over and over, each once the last has reached the bundle: the microseconds of each.
std::vector<double> timeArrivals(PushBenchModule& module, const std::function<void()>& call)
{
    std::vector<double> samples;
    for (int n = 0; n < pushesPerRun; ++n) {
        const int before = module.arrivals.load();
        const auto sent = Clock::now();
        call();
        if (!kit::MainQueue::runUntil([&] { return module.arrivals.load() > before; }, 10))
            return {};
        samples.push_back(std::chrono::duration<double, std::micro>(module.lastArrival - sent).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

void callMessage(GDBusConnection* distributor, const char* method, GVariant* parameters)
{
    g_dbus_connection_call(distributor, appName, kit::UnifiedPushConnector::objectPath, "org.unifiedpush.Connector1",
                           method, parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

}  // namespace

// The app's side as it runs: the connector, the push service's classification, the custom-message
// posts (the client's, then the module's, as the app delegate forwards it), the push module and the
// bundle's listener. The floor: an exported method that sends one event to a listener that calls back.
static void PushFromDistributorToTheBundle(benchmark::State& state)
{
    kit::testing::PrivateBus bus;
    if (bus.address().empty()) {
        state.SkipWithError("dbus-daemon did not start");
        return;
    }
    auto app = bus.connectAs(appName);
    auto distributor = bus.connect();
    auto bundle = std::make_shared<kit::bench::BundleFile>(R"JS(
const bench = NativeModules.PushBenchModule;
new NativeEventEmitter(NativeModules.TalvenorPush).addListener('customMessage', (payload) => bench.arrived(payload.n));
new NativeEventEmitter(bench).addListener('tick', (n) => bench.arrived(n));
)JS");
    auto bridge = kit::ScriptBridge::create(bundle, kit::Value::object());
    auto module = std::dynamic_pointer_cast<PushBenchModule>(bridge->moduleForName("PushBenchModule"));
    // Until the bundle listens, events are dropped.
    kit::MainQueue::runUntil([&] { return module->listenerCount() > 0; }, 10);

    // The connector takes calls only from the distributor it registered with: the development one, on
    // the connection the pushes are sent from.
    const auto service = PushDistributor::create();
    if (!service->startOn(distributor.get()).ok()) {
        state.SkipWithError("the distributor did not start");
        return;
    }
    bool registered = false;
    auto connector = kit::UnifiedPushConnector::create(app.get(), appName, "bench-token",
                                                       {[&](const std::string&) { registered = true; },
                                                        [](const std::string& bytes) { kit::PushService::shared().receive(bytes); }, nullptr});
    connector->registerApp("Bench");
    if (!kit::MainQueue::runUntil([&] { return registered; }, 10)) {
        state.SkipWithError("the connector did not register");
        return;
    }
    const auto forward = kit::NotificationCenter::defaultCenter().addObserver(
        kit::PushServiceDidReceiveMessageNotification, nullptr, [](const kit::Notification& notification) {
            kit::NotificationCenter::defaultCenter().post(kit::PushCustomMessageNotification, nullptr, notification.userInfo);
        });

    // The floor's method, on the same connection.
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(
        R"(<node><interface name="org.talvenor.Bench"><method name="Tick"><arg type="i" direction="in"/></method></interface></node>)",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            gint32 n = 0;
            g_variant_get(parameters, "(i)", &n);
            static_cast<PushBenchModule*>(data)->sendEventWithName("tick", n);
        },
        nullptr, nullptr, {}};
    const guint floorObject =
        g_dbus_connection_register_object(app.get(), "/org/talvenor/Bench", node->interfaces[0], &vtable, module.get(), nullptr, nullptr);

    const std::string message = R"({"type": "balance", "amount": 10, "n": 1})";
    std::vector<double> pushes;
    std::vector<double> bare;
    for (auto _ : state) {
        auto ours = timeArrivals(*module, [&] {
            callMessage(distributor.get(), "Message",
                        g_variant_new("(s@ays)", "bench-token",
                                      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, message.data(), message.size(), 1), ""));
        });
        auto floor = timeArrivals(*module, [&] {
            g_dbus_connection_call(distributor.get(), appName, "/org/talvenor/Bench", "org.talvenor.Bench", "Tick",
                                   g_variant_new("(i)", 1), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
        });
        if (ours.empty() || floor.empty()) {
            state.SkipWithError("a push did not reach the bundle");
            break;
        }
        pushes.insert(pushes.end(), ours.begin(), ours.end());
        bare.insert(bare.end(), floor.begin(), floor.end());
    }
    g_dbus_connection_unregister_object(app.get(), floorObject);
    kit::NotificationCenter::defaultCenter().removeObserver(forward);
    service->stop();
    if (pushes.empty() || bare.empty())
        return;
    std::sort(pushes.begin(), pushes.end());
    std::sort(bare.begin(), bare.end());
    const double median = pushes[pushes.size() / 2];
    const double bareMedian = bare[bare.size() / 2];
    state.counters["median_us"] = median;
    state.counters["bare_median_us"] = bareMedian;
    state.counters["ratio"] = median / bareMedian;
}
BENCHMARK(PushFromDistributorToTheBundle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
