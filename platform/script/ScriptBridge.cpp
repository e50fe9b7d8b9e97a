#include "platform/script/ScriptBridge.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "platform/foundation/MainQueue.h"
#include "platform/script/ScriptBridgeDelegate.h"
#include "platform/script/ScriptCall.h"
#include "platform/script/ScriptEventEmitter.h"
#include "platform/script/ScriptModule.h"
#include "platform/script/ScriptModuleRegistry.h"
#include "platform/script/ScriptPromise.h"
#include "platform/script/ScriptPushModule.h"
#include "platform/script/ScriptRootView.h"
#include "platform/script/ScriptSplashScreenModule.h"
#include "platform/script/ScriptThread.h"
#include "platform/script/host/BatchedBridgeHost.h"
#include "platform/foundation/URL.h"
#include "platform/script/host/ServerBundle.h"
#include "platform/script/modules/CoreModules.h"
#include "platform/script/modules/WebViewModule.h"
#include "platform/script/uimanager/UIManagerModule.h"

namespace kit {

// Events sent in a row share one hop to the script thread. A batch closes when the script thread
// takes it, or when other work is posted after it, so that events never overtake that work.
struct ScriptBridge::EventBatch {
    std::mutex mutex;
    std::vector<ScriptHost::Event> events;
    bool closed = false;

    bool append(ScriptHost::Event& event)
    {
        std::lock_guard lock(mutex);
        if (closed)
            return false;
        events.push_back(std::move(event));
        return true;
    }
    std::vector<ScriptHost::Event> take()
    {
        std::lock_guard lock(mutex);
        closed = true;
        return std::move(events);
    }
};

namespace {

// Runs one command on the module queue; nothing a module throws gets further than here.
void runCommand(ScriptModule& module, size_t index, const ScriptCall& call, const std::string& label)
{
    // A command without a promise has no reject callback, so its failure is only logged.
    try {
        module.invoke(index, call);
    } catch (const std::exception& error) {
        log::error("{}: the native command failed: {}", label, error.what());
        if (call.reject)
            call.reject("E_NATIVE", error.what());
    } catch (...) {
        log::error("{}: the native command failed", label);
        if (call.reject)
            call.reject("E_NATIVE", label + " failed");
    }
}

}  // namespace

std::shared_ptr<ScriptBridge> ScriptBridge::create(std::weak_ptr<ScriptBridgeDelegate> delegate, Value launchOptions)
{
    std::shared_ptr<ScriptBridge> bridge(new ScriptBridge(std::move(launchOptions)));
    bridge->delegate_ = delegate;
    bridge->setUpModules();
    if (auto strong = delegate.lock())
        bridge->bundleURL_ = strong->sourceURLForBridge(bridge);
    else
        log::error("ScriptBridge: no delegate to say where the script bundle is");

    bridge->thread_ = ScriptThread::create("script");
    bridge->moduleQueue_ = std::make_unique<SerialQueue>("script.modules");
    bridge->layoutQueue_ = std::make_unique<SerialQueue>("script.layout");
    // Whatever the bundle is, it runs on React Native's protocol: one that is not a React Native
    // bundle sets up no batched bridge, and the host says so.
    bridge->host_ = BatchedBridgeHost::create(bridge, bridge->reactNativeConfiguration());
    bridge->uiManager_ = std::dynamic_pointer_cast<UIManagerModule>(bridge->moduleForName("UIManager"));
    // The modules can send as soon as the bundle starts running; what they send before it has been
    // evaluated reaches it right after.
    for (const auto& entry : bridge->modules_)
        entry.module->setBridge(bridge);
    if (ServerBundle::isServerLocation(bridge->bundleURL_)) {
        bridge->postToScript([host = bridge->host_] { host->start(); });
        std::weak_ptr<ScriptBridge> weak = bridge;
        bridge->serverBundle_ = ServerBundle::load(bridge->bundleURL_, [weak](Result<std::string> source) {
            if (auto strong = weak.lock())
                strong->postToScript([weak, host = strong->host_, url = strong->bundleURL_, source = std::move(source)] {
                    host->evaluate(source, url);
                    if (auto bridge = weak.lock(); bridge && source)
                        bridge->startHotReloading();
                });
        });
        return bridge;
    }
    bridge->postToScript([host = bridge->host_, url = bridge->bundleURL_] {
        host->start();
        host->load(url);
    });
    return bridge;
}

void ScriptBridge::reload(const std::string& reason)
{
    log::info("ScriptBridge: the script asks for a reload ({})", reason);
    MainQueue::async([weak = weak_from_this()] {
        auto bridge = weak.lock();
        auto delegate = bridge ? bridge->delegate_.lock() : nullptr;
        if (delegate)
            delegate->bridgeWantsReload(bridge);
    });
}

void ScriptBridge::startHotReloading()
{
    // As phones do for a development server's bundle: React Native's HMRClient opens the server's
    // /hot socket and applies the edits it sends (Fast Refresh), keeping components' state.
    const auto url = URL::parse(bundleURL_);
    if (!url || url->query().value_or("").find("dev=true") == std::string::npos)
        return;
    const std::string entry = url->path().substr(url->path().starts_with('/') ? 1 : 0) + "?" + url->query().value_or("");
    const Value port = url->port() ? Value(*url->port()) : Value("");
    callFunction("HMRClient", "setup", Value::array({"ios", entry, url->host(), port, true, url->scheme()}));
}

ScriptBridge::ScriptBridge(Value launchOptions)
    : launchOptions_(std::move(launchOptions))
{
}

ScriptBridge::~ScriptBridge()
{
    if (thread_)
        thread_->stop([host = host_] { host->shutdown(); });
    thread_.reset();
    // Queued calls still run, on the queues' own threads: a call may be waiting for the main thread,
    // which must not wait for it in turn.
    if (moduleQueue_ || layoutQueue_)
        std::thread([modules = std::move(moduleQueue_), layout = std::move(layoutQueue_)] {}).detach();
}

void ScriptBridge::invalidate()
{
    MainQueue::runUntilDone([this] {
        if (thread_)
            thread_->stop([host = host_] { host->shutdown(); });
        // The script thread made the last calls; once they have run, the queues are idle.
        if (moduleQueue_)
            moduleQueue_->sync([] {});
        if (layoutQueue_)
            layoutQueue_->sync([] {});
    });
}

void ScriptBridge::setUpModules()
{
    std::vector<std::pair<std::string, std::shared_ptr<ScriptModule>>> made;
    // The UI manager first: at the end of a batch it mounts the batch's views before the modules after
    // it hear that the batch is complete (the launch screen waits for that).
    made.emplace_back("UIManager", UIManagerModule::create());
    made.emplace_back("SplashScreen", ScriptSplashScreenModule::create());
    made.emplace_back("TalvenorPush", ScriptPushModule::create());
    made.emplace_back("RNCWebViewModule", WebViewModule::create());
    for (auto& core : makeCoreModules(weak_from_this()))
        made.push_back(std::move(core));
    for (const auto& entry : ScriptModuleRegistry::modules()) {
        std::shared_ptr<ScriptModule> module;
        try {
            module = entry.factory();
        } catch (const std::exception& error) {
            log::error("Script module {}: its factory failed: {}", entry.className, error.what());
        }
        if (!module) {
            log::error("Script module {}: its factory made no module; NativeModules.{} is missing", entry.className,
                       entry.moduleName);
            continue;
        }
        made.emplace_back(entry.moduleName, std::move(module));
    }

    for (auto& [name, module] : made) {
        ModuleEntry entry{name, module, module->exportedMethods(), {}, false};
        for (size_t index = 0; index < entry.methods.size(); ++index) {
            if (entry.methods[index].scriptName().empty())
                log::error("Script module {}: method \"{}\" has no name; it is not exported", entry.name,
                           entry.methods[index].signature);
            else
                entry.exported.push_back(index);
        }
        auto same = std::find_if(modules_.begin(), modules_.end(), [&](const ModuleEntry& e) { return e.name == entry.name; });
        if (same != modules_.end()) {
            log::debug("Script module {} is registered twice; the later registration is used", name);
            *same = std::move(entry);
        } else {
            modules_.push_back(std::move(entry));
        }
    }
}

Value ScriptBridge::reactNativeConfiguration() const
{
    Value configuration = Value::array();
    for (const auto& entry : modules_) {
        Value names = Value::array();
        Value promises = Value::array();
        Value syncs = Value::array();
        for (size_t id = 0; id < entry.exported.size(); ++id) {
            const auto& method = entry.methods[entry.exported[id]];
            names.push_back(method.scriptName());
            if (method.isPromise())
                promises.push_back(id);
            else if (method.isSynchronous)
                syncs.push_back(id);
        }
        Value constants = entry.module->constantsToExport();
        if (!constants.is_null() && !constants.is_object()) {
            log::error("Script module {}: its constants are {}, not an object; it exports none", entry.name,
                       toJSON(constants).substr(0, 100));
            constants = nullptr;
        }
        // React Native's JavaScript refuses module names with the prefixes its native side strips.
        std::string name = entry.name;
        for (const std::string prefix : {"RCT", "RK"})
            if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size())
                name = name.substr(prefix.size());
        configuration.push_back(Value::array({name, constants.is_null() ? Value::object() : std::move(constants),
                                              std::move(names), std::move(promises), std::move(syncs)}));
    }
    return configuration;
}

std::shared_ptr<ScriptModule> ScriptBridge::moduleForName(const std::string& name) const
{
    for (const auto& entry : modules_)
        if (entry.name == name)
            return entry.module;
    return nullptr;
}

std::vector<std::string> ScriptBridge::moduleNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : modules_)
        names.push_back(entry.name);
    return names;
}

void ScriptBridge::setConsoleObserver(ConsoleObserver observer)
{
    std::lock_guard lock(consoleMutex_);
    consoleObserver_ = std::move(observer);
}

ObserverSlot<log::Level, const std::string&>& ScriptBridge::consoleLines()
{
    // One slot for the whole process, shared by all bridges.
    static ObserverSlot<log::Level, const std::string&> slot;
    return slot;
}

ObserverSlot<const ScriptError&>& ScriptBridge::errors()
{
    static ObserverSlot<const ScriptError&> slot;
    return slot;
}

ScriptBridge::ConsoleObserver ScriptBridge::consoleObserver() const
{
    std::lock_guard lock(consoleMutex_);
    // Returns a copy, so the caller can run the observer without holding the mutex.
    return consoleObserver_;
}

// Letting go of the open batch makes the next event start a new one behind this task: events A and
// B, a task, then event C reach the script in that order. The batch itself is not lost, since its
// delivery task holds it too. Both steps need the same lock, or an event could join the old batch
// after the task was posted.
void ScriptBridge::postToScript(Task task)
{
    std::lock_guard lock(scriptMutex_);
    openBatch_.reset();
    thread_->async(std::move(task));
}

void ScriptBridge::enqueueEvent(std::string name, std::optional<Value> body)
{
    ScriptHost::Event event{std::move(name), std::move(body)};
    std::lock_guard lock(scriptMutex_);
    if (openBatch_ && openBatch_->append(event))
        return;
    openBatch_ = std::make_shared<EventBatch>();
    openBatch_->append(event);
    thread_->async([host = host_, batch = openBatch_] {
        auto events = batch->take();
        host->deliverEvents(events);
    });
}

void ScriptBridge::settlePromise(uint64_t callbackId, bool resolved, Value payload)
{
    postToScript([host = host_, callbackId, resolved, payload = std::move(payload)] {
        host->settle(callbackId, resolved, payload);
    });
}

void ScriptBridge::callFunction(std::string module, std::string method, Value arguments)
{
    postToScript([host = host_, module = std::move(module), method = std::move(method),
                  arguments = std::move(arguments)] { host->callFunction(module, method, arguments); });
}

void ScriptBridge::invokeCallback(uint64_t callbackId, Value arguments)
{
    postToScript([host = host_, callbackId, arguments = std::move(arguments)] {
        host->invokeCallback(callbackId, arguments);
    });
}

void ScriptBridge::scriptDidFail(ScriptError error)
{
    postToScript([host = host_, error = std::move(error)] { host->stopAfterFatalError(error); });
}

void ScriptBridge::runOnMethodQueue(const ScriptModule& module, Task task)
{
    if (module.methodQueue() == ScriptModule::MethodQueue::script)
        postToScript(std::move(task));
    else
        runOn(module.methodQueue(), std::move(task));
}

void ScriptBridge::runOn(ScriptModule::MethodQueue queue, Task task)
{
    switch (queue) {
    case ScriptModule::MethodQueue::script: task(); break;
    case ScriptModule::MethodQueue::layout: layoutQueue_->async(std::move(task)); break;
    case ScriptModule::MethodQueue::module: moduleQueue_->async(std::move(task)); break;
    case ScriptModule::MethodQueue::main: MainQueue::async(std::move(task)); break;
    }
}

namespace {

// Runs `task` where the module's methods run and waits for it; whether it ran. The script never waits
// for the main thread, so a main-thread module's method is not run.
bool runAndWait(ScriptModule::MethodQueue queue, SerialQueue& modules, SerialQueue& layout, const Task& task)
{
    switch (queue) {
    case ScriptModule::MethodQueue::script: task(); break;
    case ScriptModule::MethodQueue::layout: layout.sync(task); break;
    case ScriptModule::MethodQueue::module: modules.sync(task); break;
    case ScriptModule::MethodQueue::main: return false;
    }
    return true;
}

}  // namespace

ScriptBridge::ModuleEntry* ScriptBridge::exportedMethod(size_t moduleId, size_t methodId, size_t& index)
{
    if (moduleId >= modules_.size() || methodId >= modules_[moduleId].exported.size()) {
        log::error("The script called native method {} of module {}, which does not exist; ignored", methodId, moduleId);
        return nullptr;
    }
    index = modules_[moduleId].exported[methodId];
    return &modules_[moduleId];
}

ScriptCallback ScriptBridge::callbackFor(uint64_t callbackId, const std::string& label)
{
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [bridge = weak_from_this(), callbackId, called, label](Value arguments) {
        if (called->exchange(true)) {
            log::warn("{}: a callback of the script was called again; ignored", label);
            return;
        }
        if (auto strong = bridge.lock())
            strong->invokeCallback(callbackId, std::move(arguments));
    };
}

ScriptCall ScriptBridge::callFor(const ModuleEntry& entry, size_t index, const Value& params, const std::string& label)
{
    const auto& method = entry.methods[index];
    std::vector<Value> values;
    if (params.is_array())
        values = params.get<std::vector<Value>>();
    else
        log::error("{}: the script's arguments are not an array: {}", label, toJSON(params).substr(0, 200));
    const auto isId = [](const Value& value) { return value.is_number_unsigned(); };

    ScriptCall call;
    // The ids of the functions the script passed come after its arguments: a promise's resolve and
    // reject, or as many of the callbacks as it gave, the last ones first.
    if (method.isPromise()) {
        if (values.size() >= 2 && isId(values[values.size() - 2]) && isId(values.back())) {
            const uint64_t resolveId = values[values.size() - 2].get<uint64_t>();
            values.resize(values.size() - 2);
            auto promise = ScriptPromise::create(weak_from_this(), resolveId, label);
            call.resolve = ScriptPromise::resolver(promise);
            call.reject = ScriptPromise::rejecter(promise);
        } else {
            log::error("{}: a promise-style call came without its resolve and reject; it is not answered", label);
        }
    }
    const size_t wanted = method.callbackCount();
    call.callbacks.resize(wanted);
    size_t given = 0;
    while (given < wanted && values.size() > method.argumentCount() && isId(values.back())) {
        call.callbacks[wanted - 1 - given++] = callbackFor(values.back().get<uint64_t>(), label);
        values.pop_back();
    }
    call.arguments = ScriptCall::fitArguments(std::move(values), method.argumentCount(), label);
    return call;
}

void ScriptBridge::dispatch(size_t moduleId, size_t methodId, const Value& params)
{
    size_t index = 0;
    auto* entry = exportedMethod(moduleId, methodId, index);
    if (!entry)
        return;
    std::string label = entry->name + "." + entry->methods[index].scriptName();
    if (entry->methods[index].isSynchronous)
        log::warn("{} is synchronous, and the script queued it; its answer goes nowhere", label);
    entry->touched = true;
    runOn(entry->module->methodQueue(),
          [module = entry->module, index, call = callFor(*entry, index, params, label), label] {
              runCommand(*module, index, call, label);
          });
}

std::optional<Value> ScriptBridge::callSync(size_t moduleId, size_t methodId, const Value& params)
{
    size_t index = 0;
    const auto* entry = exportedMethod(moduleId, methodId, index);
    if (!entry)
        return std::nullopt;
    const std::string label = entry->name + "." + entry->methods[index].scriptName();
    ScriptCall call = callFor(*entry, index, params, label);
    auto answer = std::make_shared<std::optional<Value>>();
    call.resolve = [answer](Value result) { *answer = std::move(result); };
    call.reject = [label](std::string code, std::string message) {
        log::error("{}: failed ({}): {}", label, code, message);
    };
    if (!runAndWait(entry->module->methodQueue(), *moduleQueue_, *layoutQueue_,
                    [&] { runCommand(*entry->module, index, call, label); })) {
        log::error("{} runs on the main thread, which the script never waits for; it is not called", label);
        return std::nullopt;
    }
    return *answer;
}

void ScriptBridge::batchDidComplete()
{
    for (auto& entry : modules_) {
        if (!entry.touched)
            continue;
        entry.touched = false;
        runOn(entry.module->methodQueue(), [module = entry.module] { module->batchDidComplete(); });
    }
}

int ScriptBridge::attachRootView(const std::shared_ptr<ScriptRootView>& view)
{
    // React Native's JavaScript keeps the tags ending in 1 for root views, and makes the others itself.
    const int tag = nextTag_.fetch_add(10);
    const auto run = [host = host_, tag, weak = std::weak_ptr<ScriptRootView>(view), name = view->moduleName(),
                      props = view->initialProperties()] { host->runApplication(tag, weak, name, props); };
    if (!uiManager_) {
        postToScript(run);
        return tag;
    }
    // The component's first views are laid out at the root's size: the task that made the root view
    // gives it its frame, so the size goes to the UI manager after that task, and the component starts
    // after its size.
    uiManager_->registerRootView(tag, view);
    MainQueue::async([bridge = weak_from_this(), tag, weak = std::weak_ptr<ScriptRootView>(view), run] {
        auto self = bridge.lock();
        auto root = weak.lock();
        if (!self || !root)
            return;
        self->uiManager_->rootViewChanged(tag, *root);
        self->postToScript(run);
    });
    return tag;
}

void ScriptBridge::rootViewDidLayout(int tag, const View& view)
{
    if (uiManager_)
        uiManager_->rootViewChanged(tag, view);
}

void ScriptBridge::detachRootView(int tag)
{
    if (uiManager_)
        uiManager_->unregisterRootView(tag);
    postToScript([host = host_, tag] { host->stopApplication(tag); });
}

}  // namespace kit
