#include "platform/script/host/BatchedBridgeHost.h"

#include <cmath>
#include <set>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/Unique.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/host/BundleSource.h"
#include "platform/script/host/ScriptArguments.h"
#include "platform/script/host/scripts/module-proxy.js.h"

namespace kit {
namespace {

using CString = Unique<char, g_free>;

constexpr const char* moduleProxyURL = "talvenor:module-proxy.js";
// How many times in a row the queue is fetched again after a call, before the rest waits its turn.
constexpr int maximumFlushRounds = 8;
// How many calls into the script may wait for the bundle to start.
constexpr size_t maximumEarlyCalls = 1000;

}  // namespace

std::shared_ptr<BatchedBridgeHost> BatchedBridgeHost::create(std::weak_ptr<ScriptBridge> bridge, Value modules)
{
    // JavaScriptCore takes the thread that makes its first context for its main thread, and its
    // collector's timers go to that thread's run loop; a script thread ends with its bridge, so the
    // first context is made here, on the main thread.
    static const bool initialised = [] {
        GRef<JSCContext>::adopt(jsc_context_new());
        return true;
    }();
    (void)initialised;
    return std::shared_ptr<BatchedBridgeHost>(new BatchedBridgeHost(std::move(bridge), std::move(modules)));
}

BatchedBridgeHost::BatchedBridgeHost(std::weak_ptr<ScriptBridge> bridge, Value modules)
    : bridge_(std::move(bridge))
    , modules_(std::move(modules))
{
}

BatchedBridgeHost::~BatchedBridgeHost()
{
    if (context_) {
        // Script values belong to the script thread; dropping them anywhere else is not safe.
        log::error("The React Native host was destroyed before its shutdown; its script context is leaked");
        (void)batchedBridge_.release();
        (void)context_.release();
    }
}

template <JSCValue* (BatchedBridgeHost::*Method)(GPtrArray*)>
JSCValue* BatchedBridgeHost::trampoline(GPtrArray* arguments, gpointer host)
{
    return (static_cast<BatchedBridgeHost*>(host)->*Method)(arguments);
}

template <JSCValue* (BatchedBridgeHost::*Method)(GPtrArray*)>
void BatchedBridgeHost::addGlobalFunction(const char* name)
{
    const auto function = ValueRef::adopt(jsc_value_new_function_variadic(
        context_.get(), name, G_CALLBACK(&trampoline<Method>), this, nullptr, JSC_TYPE_VALUE));
    jsc_context_set_value(context_.get(), name, function.get());
}

JSCValue* BatchedBridgeHost::undefined()
{
    return jsc_value_new_undefined(context_.get());
}

BatchedBridgeHost::ValueRef BatchedBridgeHost::toScript(const Value& value)
{
    return ValueRef::adopt(jsc_value_new_from_json(context_.get(), toJSON(value).c_str()));
}

Value BatchedBridgeHost::fromScript(JSCValue* value)
{
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value))
        return nullptr;
    CString json(jsc_value_to_json(value, 0));
    if (!json) {
        jsc_context_clear_exception(context_.get());
        return nullptr;
    }
    auto parsed = parseJSON(json.get());
    return parsed ? std::move(parsed.value()) : Value();
}

void BatchedBridgeHost::start()
{
    context_ = GRef<JSCContext>::adopt(jsc_context_new());
    addGlobalFunction<&BatchedBridgeHost::nativeFlushQueueImmediate>("nativeFlushQueueImmediate");
    addGlobalFunction<&BatchedBridgeHost::nativeCallSyncHook>("nativeCallSyncHook");
    addGlobalFunction<&BatchedBridgeHost::nativeLoggingHook>("nativeLoggingHook");
    addGlobalFunction<&BatchedBridgeHost::nativePerformanceNow>("nativePerformanceNow");
    addGlobalFunction<&BatchedBridgeHost::nativeModuleMissing>("nativeModuleMissing");

    const auto config = toScript(Value{{"remoteModuleConfig", modules_}});
    jsc_context_set_value(context_.get(), "__fbBatchedBridgeConfig", config.get());
    const std::string_view source = moduleProxyScript;
    const auto setUp = ValueRef::adopt(jsc_context_evaluate_with_source_uri(
        context_.get(), source.data(), static_cast<gssize>(source.size()), moduleProxyURL, 1));
    if (!logException("setting up NativeModules") && jsc_value_is_function(setUp.get())) {
        const auto global = ValueRef::adopt(jsc_context_get_global_object(context_.get()));
        JSCValue* parameters[] = {global.get()};
        const auto done = ValueRef::adopt(jsc_value_function_callv(setUp.get(), 1, parameters));
        if (!logException("setting up NativeModules"))
            return;
    }
    fail({"The React Native host could not set up NativeModules", moduleProxyURL, 0});
}

void BatchedBridgeHost::load(const std::string& location)
{
    if (fatal_)
        return;
    if (location.empty()) {
        fail({"No script bundle to load: the app gave no bundle location", "", 0});
        return;
    }
    const auto contents = BundleSource::read(location);
    if (!contents) {
        fail({"Cannot read the script bundle: " + contents.error(), location, 0});
        return;
    }
    run(contents.value(), location);
}

void BatchedBridgeHost::evaluate(const Result<std::string>& source, const std::string& url)
{
    if (fatal_)
        return;
    if (!source) {
        fail({"Cannot load the script bundle: " + source.error(), url, 0});
        return;
    }
    run(source.value(), url);
}

void BatchedBridgeHost::run(const std::string& source, const std::string& location)
{
    const auto result = ValueRef::adopt(jsc_context_evaluate_with_source_uri(
        context_.get(), source.data(), static_cast<gssize>(source.size()), location.c_str(), 1));
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
        ScriptError failure = scriptErrorFrom(exception);
        jsc_context_clear_exception(context_.get());
        if (failure.sourceURL.empty())
            failure.sourceURL = location;
        fail(std::move(failure));
        return;
    }
    batchedBridge_ = ValueRef::adopt(jsc_context_get_value(context_.get(), "__fbBatchedBridge"));
    if (!batchedBridge_ || !jsc_value_is_object(batchedBridge_.get())) {
        batchedBridge_.reset();
        fail({"The script bundle is not a React Native bundle: it set up no __fbBatchedBridge", location, 0});
        return;
    }
    log::info("Script bundle loaded from {} (React Native)", location);
    // What the bundle's own start-up queued, then what came for it meanwhile.
    enter("flushedQueue", {});
    for (const auto& call : std::exchange(early_, {}))
        callFunction(call.module, call.method, call.arguments);
    for (const auto& [tag, root] : roots_)
        runRoot(tag, root);
}

void BatchedBridgeHost::runApplication(int tag, std::weak_ptr<ScriptRootView> view, std::string moduleName, Value props)
{
    const auto& root = roots_[tag] = Root{std::move(view), std::move(moduleName), std::move(props)};
    if (fatal_)
        ScriptHost::showError(root.view, *fatal_);
    else if (batchedBridge_)
        runRoot(tag, root);
}

void BatchedBridgeHost::runRoot(int tag, const Root& root)
{
    callFunction("AppRegistry", "runApplication",
                 Value::array({root.moduleName, Value{{"rootTag", tag}, {"initialProps", root.props}}}));
}

void BatchedBridgeHost::stopApplication(int tag)
{
    if (roots_.erase(tag) == 0)
        return;
    callFunction("AppRegistry", "unmountApplicationComponentAtRootTag", Value::array({tag}));
}

void BatchedBridgeHost::deliverEvents(std::vector<Event>& events)
{
    for (auto& event : events) {
        Value arguments = Value::array({std::move(event.name)});
        if (event.body)
            arguments.push_back(std::move(*event.body));
        callFunction("RCTDeviceEventEmitter", "emit", arguments);
    }
}

void BatchedBridgeHost::settle(uint64_t callbackId, bool resolved, const Value& payload)
{
    // The script names a promise by its resolve callback; its reject callback is the next id.
    invokeCallback(resolved ? callbackId : callbackId + 1, Value::array({payload}));
}

void BatchedBridgeHost::callFunction(const std::string& module, const std::string& method, const Value& arguments)
{
    if (!batchedBridge_) {
        // Before the bundle has set up its bridge, the call waits for it; a bundle that cannot run gets none.
        if (fatal_)
            return;
        if (early_.size() >= maximumEarlyCalls) {
            log::warn("{}.{} came before the bundle had started, with {} others waiting; dropped", module, method,
                      early_.size());
            return;
        }
        early_.push_back({module, method, arguments});
        return;
    }
    std::vector<ValueRef> parameters;
    parameters.push_back(toScript(module));
    parameters.push_back(toScript(method));
    parameters.push_back(toScript(arguments.is_array() ? arguments : Value::array({arguments})));
    enter("callFunctionReturnFlushedQueue", std::move(parameters));
}

void BatchedBridgeHost::invokeCallback(uint64_t callbackId, const Value& arguments)
{
    if (!batchedBridge_)
        return;
    std::vector<ValueRef> parameters;
    parameters.push_back(ValueRef::adopt(jsc_value_new_number(context_.get(), static_cast<double>(callbackId))));
    parameters.push_back(toScript(arguments.is_array() ? arguments : Value::array({arguments})));
    enter("invokeCallbackAndReturnFlushedQueue", std::move(parameters));
}

void BatchedBridgeHost::stopAfterFatalError(const ScriptError& error)
{
    fatal_ = error;
    std::vector<std::weak_ptr<ScriptRootView>> views;
    for (const auto& [tag, root] : roots_)
        views.push_back(root.view);
    ScriptHost::showFatal(error, views);
}

void BatchedBridgeHost::shutdown()
{
    roots_.clear();
    early_.clear();
    batchedBridge_.reset();
    context_.reset();
}

void BatchedBridgeHost::enter(const char* method, std::vector<ValueRef> arguments)
{
    std::vector<JSCValue*> parameters;
    parameters.reserve(arguments.size());
    for (const auto& argument : arguments)
        parameters.push_back(argument.get());
    const auto queue = ValueRef::adopt(jsc_value_object_invoke_methodv(
        batchedBridge_.get(), method, static_cast<guint>(parameters.size()), parameters.data()));
    if (!logException(method))
        dispatchQueue(queue.get());
    // The engine runs the reactions of its own promises as the call returns, after the queue was
    // handed over: what they called waits in the queue, and nothing else may come to fetch it.
    int rounds = 0;
    for (; rounds < maximumFlushRounds && batchedBridge_; ++rounds) {
        const auto more = ValueRef::adopt(jsc_value_object_invoke_methodv(batchedBridge_.get(), "flushedQueue", 0, nullptr));
        if (logException("flushedQueue") || !more || jsc_value_is_null(more.get()) || jsc_value_is_undefined(more.get()))
            break;
        dispatchQueue(more.get());
    }
    batchDidComplete();
    // A script that keeps making work gets the rest in a task of its own, after what else is waiting.
    if (rounds == maximumFlushRounds)
        if (auto bridge = bridge_.lock())
            bridge->postToScript([weak = weak_from_this()] {
                if (auto self = weak.lock(); self && self->batchedBridge_)
                    self->enter("flushedQueue", {});
            });
}

void BatchedBridgeHost::dispatchQueue(JSCValue* queue)
{
    const Value calls = fromScript(queue);
    if (calls.is_null())
        return;
    auto bridge = bridge_.lock();
    if (!bridge)
        return;
    // [moduleIds, methodIds, params, callId], as React Native's MessageQueue keeps it.
    if (!calls.is_array() || calls.size() < 3 || !calls[0].is_array() || !calls[1].is_array() || !calls[2].is_array()
        || calls[0].size() != calls[1].size() || calls[0].size() != calls[2].size()) {
        log::error("The script's queue of native calls has an unknown shape; dropped: {}", toJSON(calls).substr(0, 200));
        return;
    }
    for (size_t index = 0; index < calls[0].size(); ++index) {
        const Value& module = calls[0][index];
        const Value& method = calls[1][index];
        if (!module.is_number_unsigned() || !method.is_number_unsigned()) {
            log::error("A native call names module {} and method {}, which are no ids; dropped", toJSON(module),
                       toJSON(method));
            continue;
        }
        bridge->dispatch(module.get<size_t>(), method.get<size_t>(), calls[2][index]);
    }
}

void BatchedBridgeHost::batchDidComplete()
{
    if (auto bridge = bridge_.lock())
        bridge->batchDidComplete();
}

bool BatchedBridgeHost::logException(const std::string& where)
{
    JSCException* exception = jsc_context_get_exception(context_.get());
    if (!exception)
        return false;
    const ScriptError error = scriptErrorFrom(exception);
    log::error("Script error in {}: {}", where, error.describe());
    jsc_context_clear_exception(context_.get());
    ScriptBridge::errors().notify(error);
    return true;
}

void BatchedBridgeHost::fail(ScriptError error)
{
    fatal_ = error;
    early_.clear();
    std::vector<std::weak_ptr<ScriptRootView>> views;
    for (const auto& [tag, root] : roots_)
        views.push_back(root.view);
    ScriptHost::reportFatal(error, views);
}

JSCValue* BatchedBridgeHost::nativeFlushQueueImmediate(GPtrArray* arguments)
{
    dispatchQueue(ScriptArguments::at(arguments, 0));
    return undefined();
}

JSCValue* BatchedBridgeHost::nativeCallSyncHook(GPtrArray* arguments)
{
    auto bridge = bridge_.lock();
    const double module = ScriptArguments::number(arguments, 0);
    const double method = ScriptArguments::number(arguments, 1);
    if (!bridge || !(module >= 0) || !(method >= 0))
        return undefined();
    const auto result = bridge->callSync(static_cast<size_t>(module), static_cast<size_t>(method),
                                         fromScript(ScriptArguments::at(arguments, 2)));
    return result ? toScript(*result).release() : undefined();
}

JSCValue* BatchedBridgeHost::nativeLoggingHook(GPtrArray* arguments)
{
    // React Native's console: 0 trace, 1 info (log), 2 warn, 3 error.
    ScriptHost::consoleLine(bridge_, ScriptArguments::integer(arguments, 1), ScriptArguments::text(arguments, 0));
    return undefined();
}

JSCValue* BatchedBridgeHost::nativePerformanceNow(GPtrArray*)
{
    return jsc_value_new_number(context_.get(), static_cast<double>(g_get_monotonic_time()) / 1000.0);
}

JSCValue* BatchedBridgeHost::nativeModuleMissing(GPtrArray* arguments)
{
    // Modules React Native's own JavaScript and the common packages look for and do without (the
    // new architecture's, sound, native-driven animation, other storage back ends).
    static const std::set<std::string> optional = {
        "NativePerformanceCxx", "NativeReactNativeFeatureFlagsCxx", "HeadlessJsTaskSupport", "NativeAnimatedModule",
        "NativeAnimatedTurboModule", "FrameRateLogger", "SoundManager", "ModalManager", "PlatformLocalStorage",
        "RNC_AsyncSQLiteDBStorage"};
    const std::string name = ScriptArguments::text(arguments, 0);
    if (optional.count(name))
        log::info("The script looked for the optional native module {}, which this app does without", name);
    else
        log::warn("The script asked for the native module {}, which this app does not have", name);
    return undefined();
}

}  // namespace kit
