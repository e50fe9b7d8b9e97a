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

namespace kit {

class ScriptBridgeDelegate;
class ScriptEngine;
class ScriptModule;
class ScriptRootView;
class ScriptThread;

// The script runtime of one bundle: a script thread that loads and runs the bundle, the modules the
// bundle reaches through NativeModules, and the serial module queue their commands run on. Made on
// the main thread through create(), which asks the delegate where the bundle is and starts loading it;
// held by its root views and the app. Destroying it stops the script thread (after the tasks already
// posted there) and lets the module queue finish the commands already queued.
//
// A bundle that cannot be read or throws while it is evaluated takes the splash screen down and puts
// the error, with its file and line, on every root view in a red panel.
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
    friend class ScriptEngine;
    friend class ScriptEventEmitter;
    friend class ScriptPromise;
    friend class ScriptRootView;

    struct ModuleEntry {
        std::string name;
        std::shared_ptr<ScriptModule> module;
        std::vector<ScriptMethod> methods;
    };
    struct EventBatch;

    explicit ScriptBridge(Value launchOptions);
    void setUpModules();
    Value moduleConfiguration() const;

    // Any thread. Runs on the script thread after everything posted before it, events included.
    void postToScript(Task task);
    // Any thread. Queued for the script thread; a run of events costs one hop.
    void enqueueEvent(std::string name, std::optional<Value> body);
    // Any thread. Delivered on the script thread.
    void settlePromise(uint64_t callbackId, bool resolved, Value payload);
    // Script thread: the bundle called NativeModules.<module>.<method>. A synchronous method's result
    // comes back; the others are queued on the module queue.
    std::optional<Value> invoke(size_t moduleIndex, size_t methodIndex, std::string argumentsJSON, uint64_t callbackId);
    ConsoleObserver consoleObserver() const;

    // Main thread, from ScriptRootView.
    int attachRootView(const std::shared_ptr<ScriptRootView>& view);
    void detachRootView(int tag);
    void press(int tag, int generation, int handler);
    void webViewMessage(int tag, std::string key, Value event);

    const Value launchOptions_;
    std::string bundleURL_;
    std::vector<ModuleEntry> modules_;
    std::shared_ptr<ScriptThread> thread_;
    std::unique_ptr<SerialQueue> moduleQueue_;
    std::shared_ptr<ScriptEngine> engine_;
    std::atomic<int> nextTag_{1};

    std::mutex scriptMutex_;
    std::shared_ptr<EventBatch> openBatch_;

    mutable std::mutex consoleMutex_;
    ConsoleObserver consoleObserver_;
};

}  // namespace kit
