/*
 * Joins the native modules to a script engine that runs on its own thread. create builds the
 * module table, then the thread, the module queue and the engine, and posts the loading of the
 * bundle as the first script work. Calls from the script enter through invoke, which runs them on
 * the serial module queue; events, promise results and root view changes go the other way as tasks
 * posted under one mutex, which fixes their order. Methods are addressed by their positions in the
 * module table, so its order must not change once the engine has been given the configuration.
 */
#include "platform/script/ScriptBridge.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "platform/foundation/MainQueue.h"
#include "platform/script/ScriptBridgeDelegate.h"
#include "platform/script/ScriptCall.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptEventEmitter.h"
#include "platform/script/ScriptModule.h"
#include "platform/script/ScriptModuleRegistry.h"
#include "platform/script/ScriptPromise.h"
#include "platform/script/ScriptPushModule.h"
#include "platform/script/ScriptRootView.h"
#include "platform/script/ScriptSplashScreenModule.h"
#include "platform/script/ScriptThread.h"

namespace kit {

// Events sent in a row share one hop to the script thread. A batch closes when the script thread
// takes it, or when other work is posted after it, so that events never overtake that work.
struct ScriptBridge::EventBatch {
    // Guards both fields: events are appended by the sending thread while the script thread may be
    // taking the batch.
    std::mutex mutex;
    std::vector<ScriptEngine::Event> events;
    bool closed = false;

    // Moves from the event only when it returns true. After a refusal the event is intact, and
    // enqueueEvent puts it into a new batch.
    bool append(ScriptEngine::Event& event)
    {
        std::lock_guard lock(mutex);
        if (closed)
            return false;
        events.push_back(std::move(event));
        return true;
    }
    // Closing and emptying happen under one lock, so no event can slip into a batch that has
    // already been taken.
    std::vector<ScriptEngine::Event> take()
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
    bridge->setUpModules();
    // The delegate is asked when the modules exist but the thread and the engine do not, so it can
    // look modules up but nothing can be posted to the script yet.
    if (auto strong = delegate.lock())
        bridge->bundleURL_ = strong->sourceURLForBridge(bridge);
    else
        log::error("ScriptBridge: no delegate to say where the script bundle is");

    bridge->thread_ = ScriptThread::create("script");
    bridge->moduleQueue_ = std::make_unique<SerialQueue>("script.modules");
    bridge->engine_ = ScriptEngine::create(bridge, bridge->moduleConfiguration());
    // The task holds the engine and not the bridge, as do the other tasks posted here, so queued
    // work neither keeps the bridge alive nor touches it after its destruction.
    bridge->postToScript([engine = bridge->engine_, url = bridge->bundleURL_] {
        engine->start();
        engine->load(url);
    });
    // Only now can events go anywhere; they reach the bundle after it has been evaluated.
    for (const auto& entry : bridge->modules_)
        if (auto emitter = std::dynamic_pointer_cast<ScriptEventEmitter>(entry.module))
            emitter->setBridge(bridge);
    return bridge;
}

ScriptBridge::ScriptBridge(Value launchOptions)
    : launchOptions_(std::move(launchOptions))
{
}

ScriptBridge::~ScriptBridge()
{
    // The script thread goes first because the script's calls use the module queue, which is given
    // away below.
    if (thread_)
        thread_->stop([engine = engine_] { engine->shutdown(); });
    thread_.reset();
    // Queued commands still run, on the queue's own thread: a command may be waiting for the main
    // thread, which must not wait for it in turn.
    if (moduleQueue_)
        std::thread([queue = std::move(moduleQueue_)] {}).detach();
}

// Waits for the queued commands, unlike the destructor: on a serial queue the empty task runs
// after everything queued before it. The thread and the queue stay in place, so the destructor
// will call stop again.
void ScriptBridge::invalidate()
{
    MainQueue::runUntilDone([this] {
        if (thread_)
            thread_->stop([engine = engine_] { engine->shutdown(); });
        // The script thread made the last commands; once they have run, the module queue is idle.
        if (moduleQueue_)
            moduleQueue_->sync([] {});
    });
}

// Built-in modules come first, then the registered ones. A repeated name replaces the earlier
// entry in its slot, so a registered "SplashScreen" takes index 0 from the built-in one and the
// table does not grow. A factory that throws a standard exception or returns null costs only its
// own module.
void ScriptBridge::setUpModules()
{
    std::vector<std::pair<std::string, std::shared_ptr<ScriptModule>>> made;
    made.emplace_back("SplashScreen", ScriptSplashScreenModule::create());
    made.emplace_back("TalvenorPush", ScriptPushModule::create());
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
        ModuleEntry entry{name, module, module->exportedMethods()};
        auto same = std::find_if(modules_.begin(), modules_.end(), [&](const ModuleEntry& e) { return e.name == entry.name; });
        if (same != modules_.end()) {
            log::debug("Script module {} is registered twice; the later registration is used", name);
            *same = std::move(entry);
        } else {
            modules_.push_back(std::move(entry));
        }
    }
}

Value ScriptBridge::moduleConfiguration() const
{
    Value configuration = Value::array();
    for (const auto& entry : modules_) {
        Value methods = Value::array();
        for (size_t index = 0; index < entry.methods.size(); ++index) {
            // The index is the position in entry.methods, not in the exported list. If the second
            // of three methods has no name, the other two are exported with 0 and 2, which is how
            // invoke looks them up.
            const auto& method = entry.methods[index];
            const std::string name = method.scriptName();
            if (name.empty()) {
                log::error("Script module {}: method \"{}\" has no name; it is not exported", entry.name,
                           method.signature);
                continue;
            }
            methods.push_back(
                {{"name", name}, {"index", index}, {"promise", method.isPromise()}, {"sync", method.isSynchronous}});
        }
        configuration.push_back({{"name", entry.name}, {"methods", std::move(methods)}});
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
    ScriptEngine::Event event{std::move(name), std::move(body)};
    std::lock_guard lock(scriptMutex_);
    // The append fails when the script thread has taken the batch in the meantime; a new batch
    // with its own delivery task then follows.
    if (openBatch_ && openBatch_->append(event))
        return;
    openBatch_ = std::make_shared<EventBatch>();
    openBatch_->append(event);
    thread_->async([engine = engine_, batch = openBatch_] {
        auto events = batch->take();
        engine->deliverEvents(events);
    });
}

// Because it goes through postToScript, events sent before the promise is settled are delivered
// before its result.
void ScriptBridge::settlePromise(uint64_t callbackId, bool resolved, Value payload)
{
    postToScript([engine = engine_, callbackId, resolved, payload = std::move(payload)] {
        engine->settle(callbackId, resolved, payload);
    });
}

// The result is empty for unknown indices, for asynchronous methods, and for synchronous ones that
// fail or do not resolve. callbackId matters only to methods with a promise.
std::optional<Value> ScriptBridge::invoke(size_t moduleIndex, size_t methodIndex, std::string argumentsJSON,
                                          uint64_t callbackId)
{
    if (moduleIndex >= modules_.size() || methodIndex >= modules_[moduleIndex].methods.size()) {
        log::error("Script call to an unknown native method ({}, {}); ignored", moduleIndex, methodIndex);
        return std::nullopt;
    }
    const auto& entry = modules_[moduleIndex];
    const auto& method = entry.methods[methodIndex];
    std::string label = entry.name + "." + method.scriptName();

    if (method.isSynchronous) {
        // The script waits for the answer, so the module queue keeps its order and the result comes back.
        struct Answer {
            std::mutex mutex;
            std::optional<Value> value;
        };
        // Shared with the resolve callback, because a module may keep that callback after this
        // call has returned. Only a value set before the command returns reaches the script.
        auto answer = std::make_shared<Answer>();
        ScriptCall call{ScriptCall::argumentsFromJSON(argumentsJSON, method.argumentCount(), label),
                        [answer](Value result) {
                            std::lock_guard lock(answer->mutex);
                            answer->value = std::move(result);
                        },
                        [label](std::string code, std::string message) {
                            log::error("{}: failed ({}): {}", label, code, message);
                        }};
        moduleQueue_->sync([&] { runCommand(*entry.module, methodIndex, call, label); });
        std::lock_guard lock(answer->mutex);
        return answer->value;
    }

    std::shared_ptr<ScriptPromise> promise;
    // Must be made before the label is moved into the task below. It gets only a weak reference to
    // the bridge.
    if (method.isPromise())
        promise = ScriptPromise::create(weak_from_this(), callbackId, label);
    // Holds the module itself and a copy of the argument count, because the task may run after the
    // bridge and its table are gone. The JSON is parsed on the module queue, so the script thread
    // does not wait for it.
    moduleQueue_->async([module = entry.module, methodIndex, count = method.argumentCount(),
                         json = std::move(argumentsJSON), label = std::move(label), promise]() mutable {
        ScriptCall call{ScriptCall::argumentsFromJSON(json, count, label), {}, {}};
        if (promise) {
            call.resolve = ScriptPromise::resolver(promise);
            call.reject = ScriptPromise::rejecter(promise);
            // From here on, this task keeps the promise alive only through whatever the call's two
            // callbacks hold.
            promise.reset();
        }
        runCommand(*module, methodIndex, call, label);
    });
    return std::nullopt;
}

int ScriptBridge::attachRootView(const std::shared_ptr<ScriptRootView>& view)
{
    const int tag = nextTag_++;
    // The name and properties are read now, on the caller's thread. The view is held weakly, so a
    // waiting task does not prolong its life.
    postToScript([engine = engine_, tag, weak = std::weak_ptr<ScriptRootView>(view), name = view->moduleName(),
                  props = view->initialProperties()] { engine->runApplication(tag, weak, name, props); });
    return tag;
}

void ScriptBridge::detachRootView(int tag)
{
    // Posted in the same order as runApplication, so a view detached at once is still started
    // first and then stopped.
    postToScript([engine = engine_, tag] { engine->stopApplication(tag); });
}

void ScriptBridge::press(int tag, int generation, int handler)
{
    // A press sent right after attachRootView runs behind the task that starts the application.
    postToScript([engine = engine_, tag, generation, handler] { engine->press(tag, generation, handler); });
}

void ScriptBridge::webViewMessage(int tag, std::string key, Value event)
{
    postToScript([engine = engine_, tag, key = std::move(key), event = std::move(event)] {
        engine->webViewMessage(tag, key, event);
    });
}

}  // namespace kit
