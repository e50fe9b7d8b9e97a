#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/ObserverSlot.h"
#include "platform/script/ScriptError.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/Task.h"
#include "platform/foundation/Value.h"
#include "platform/script/ScriptMethod.h"
#include "platform/script/ScriptModule.h"
#include "platform/script/host/ScriptHost.h"

namespace kit {

class ScriptBridgeDelegate;
class UIManagerModule;
class View;
class ScriptRootView;
class ScriptThread;
class ServerBundle;

// The script runtime of one bundle: a script thread that loads and runs the bundle, the modules the
// bundle reaches through NativeModules, and the serial queues their methods run on (the module queue,
// and the UI manager's layout queue). Made on the main thread through create(), which asks the
// delegate where the bundle is (a file, or a development server's address: see ServerBundle) and
// starts loading it; held by its root views and the app. The bundle
// is a React Native bundle and runs on React Native's batched bridge (BatchedBridgeHost). Destroying
// it stops the script thread (after the tasks already posted there) and lets the queues finish the
// calls already queued.
//
// A bundle that cannot be read, throws while it is evaluated, sets up no batched bridge or reports a
// fatal exception takes the splash screen down and puts the error, with its file and line, on every
// root view in a red panel.
class ScriptBridge : public std::enable_shared_from_this<ScriptBridge> {
public:
    static std::shared_ptr<ScriptBridge> create(std::weak_ptr<ScriptBridgeDelegate> delegate, Value launchOptions);
    ~ScriptBridge();
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    // Main thread, at the app's end: stops the script thread (after the tasks already posted there)
    // and waits, the main loop serving meanwhile, for the commands already queued for modules.
    // Events, promises and commands that come later are dropped.
    void invalidate();

    const Value& launchOptions() const { return launchOptions_; }
    // Where the delegate said the bundle is.
    const std::string& bundleURL() const { return bundleURL_; }

    // Any thread. Calls `module.method(...arguments)` of the script's callable modules (React
    // Native's RCTDeviceEventEmitter, JSTimers, RCTEventEmitter…), after everything posted before.
    void callFunction(std::string module, std::string method, Value arguments);
    // Any thread. Calls the function the script passed to a native method under `callbackId`.
    void invokeCallback(uint64_t callbackId, Value arguments);
    // Any thread. The script reported an error it cannot go on from, already logged: the launch screen
    // goes and every root view shows the error.
    void scriptDidFail(ScriptError error);
    // Any thread. The script asks for its bundle to run again from the start (DevSettings.reload):
    // the delegate is asked on the main thread.
    void reload(const std::string& reason);
    // Any thread. Runs `task` where the module's methods run, after what is queued there.
    void runOnMethodQueue(const ScriptModule& module, Task task);

    // The module the script knows by this name, made for this bridge; null when there is none.
    std::shared_ptr<ScriptModule> moduleForName(const std::string& name) const;
    std::vector<std::string> moduleNames() const;

    // Sees every console.log / info / warn / error line of the bundle, on the script thread, after it
    // went to the log. Any thread; an empty observer stops observing.
    using ConsoleObserver = std::function<void(log::Level level, const std::string& text)>;
    void setConsoleObserver(ConsoleObserver observer);
    // Told of every console line of every bridge, on the script thread.
    static ObserverSlot<log::Level, const std::string&>& consoleLines();
    // Told of every error the bundle throws that reaches native code (evaluating the bundle, drawing,
    // timers, listeners), after it went to the log, on the script thread.
    static ObserverSlot<const ScriptError&>& errors();

private:
    std::weak_ptr<ScriptBridgeDelegate> delegate_;
    // After a development server's bundle ran: Fast Refresh from the server.
    void startHotReloading();
    friend class BatchedBridgeHost;
    friend class ScriptHost;
    friend class ScriptEventEmitter;
    friend class ScriptPromise;
    friend class ScriptRootView;

    struct ModuleEntry {
        std::string name;
        std::shared_ptr<ScriptModule> module;
        std::vector<ScriptMethod> methods;
        // The methods the script can call, by the ids React Native's JavaScript knows them by.
        std::vector<size_t> exported;
        // A call of the batch in progress reached the module.
        bool touched = false;
    };
    struct EventBatch;

    explicit ScriptBridge(Value launchOptions);
    void setUpModules();
    // As React Native's remoteModuleConfig: [[name, constants, methods, promiseIds, syncIds]].
    Value reactNativeConfiguration() const;
    void runOn(ScriptModule::MethodQueue queue, Task task);
    ScriptCallback callbackFor(uint64_t callbackId, const std::string& label);

    // Any thread. Runs on the script thread after everything posted before it, events included.
    void postToScript(Task task);
    // Any thread. Queued for the script thread; a run of events costs one hop.
    void enqueueEvent(std::string name, std::optional<Value> body);
    // Any thread. Delivered on the script thread.
    void settlePromise(uint64_t callbackId, bool resolved, Value payload);
    // Script thread: React Native's message queue called method `methodId` of module `moduleId` with
    // `params` (its arguments, then the ids of the functions it passed). Queued on the module's queue.
    void dispatch(size_t moduleId, size_t methodId, const Value& params);
    // Script thread: a synchronous method; the script waits for its result.
    std::optional<Value> callSync(size_t moduleId, size_t methodId, const Value& params);
    // Script thread: the script finished a batch; the modules its calls reached are told so.
    void batchDidComplete();
    ModuleEntry* exportedMethod(size_t moduleId, size_t methodId, size_t& index);
    ScriptCall callFor(const ModuleEntry& entry, size_t index, const Value& params, const std::string& label);
    ConsoleObserver consoleObserver() const;

    // Main thread, from ScriptRootView.
    int attachRootView(const std::shared_ptr<ScriptRootView>& view);
    void detachRootView(int tag);
    // The root view was laid out: its size or place may have changed.
    void rootViewDidLayout(int tag, const View& view);

    const Value launchOptions_;
    std::string bundleURL_;
    std::vector<ModuleEntry> modules_;
    std::shared_ptr<ScriptThread> thread_;
    std::unique_ptr<SerialQueue> moduleQueue_;
    std::unique_ptr<SerialQueue> layoutQueue_;
    std::shared_ptr<ScriptHost> host_;
    // Fetching the bundle, when a development server makes it.
    std::shared_ptr<ServerBundle> serverBundle_;
    // Its root views draw what the bundle mounts.
    std::shared_ptr<UIManagerModule> uiManager_;
    std::atomic<int> nextTag_{1};

    std::mutex scriptMutex_;
    std::shared_ptr<EventBatch> openBatch_;

    mutable std::mutex consoleMutex_;
    ConsoleObserver consoleObserver_;
};

}  // namespace kit
