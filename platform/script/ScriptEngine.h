#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <jsc/jsc.h>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/Value.h"
#include "platform/script/ScriptError.h"
#include "platform/script/ScriptFetch.h"
#include "platform/script/host/ScriptHost.h"

namespace kit {

class ScriptBridge;
class ScriptRootView;

// The element runtime: the bundle's JavaScript context with the runtime's own script (console, timers,
// fetch, NativeModules, NativeEventEmitter, AppRegistry, h()), the timers, the fetches in flight, the
// root views running a component. It runs the bundles that are not React Native bundles. Owned by its
// bridge; everything but construction and destruction happens on the script thread, and shutdown()
// lets go of every script value there and cancels the fetches.
class ScriptEngine : public ScriptHost {
public:
    // `modules` describes NativeModules: [{name, methods: [{name, index, promise, sync}]}].
    static std::shared_ptr<ScriptEngine> create(std::weak_ptr<ScriptBridge> bridge, Value modules);
    ~ScriptEngine() override;
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    void start() override;
    void load(const std::string& location) override;
    void runApplication(int tag, std::weak_ptr<ScriptRootView> view, std::string moduleName, Value props) override;
    void stopApplication(int tag) override;
    void deliverEvents(std::vector<Event>& events) override;
    void settle(uint64_t callbackId, bool resolved, const Value& payload) override;
    // The element runtime has no callable modules and passes no functions to native methods.
    void callFunction(const std::string& module, const std::string& method, const Value&) override;
    void invokeCallback(uint64_t, const Value&) override {}
    void press(int tag, int generation, int handler) override;
    void webViewMessage(int tag, const std::string& key, const Value& event) override;
    void shutdown() override;

private:
    struct Root {
        std::weak_ptr<ScriptRootView> view;
        std::string moduleName;
        Value props;
    };

    ScriptEngine(std::weak_ptr<ScriptBridge> bridge, Value modules);

    // Calls a function of the runtime's script; an exception that escapes it is logged.
    using ValueRef = GRef<JSCValue>;
    void callRuntime(const char* name, std::vector<ValueRef> arguments);
    bool logException(const char* where);
    void fail(ScriptError error);
    void render(int tag, const Root& root);
    void timerFired(int id, bool repeats);
    void fetched(uint64_t id, const ScriptFetch::Outcome& outcome);

    // What the runtime's script calls; each returns a new reference.
    JSCValue* nativeInvoke(GPtrArray* arguments);
    JSCValue* nativeSetTimer(GPtrArray* arguments);
    JSCValue* nativeClearTimer(GPtrArray* arguments);
    JSCValue* nativeLog(GPtrArray* arguments);
    JSCValue* nativeError(GPtrArray* arguments);
    JSCValue* nativeDraw(GPtrArray* arguments);
    JSCValue* nativeFailed(GPtrArray* arguments);
    JSCValue* nativePostToWebView(GPtrArray* arguments);
    JSCValue* nativeFetch(GPtrArray* arguments);
    template <JSCValue* (ScriptEngine::*Method)(GPtrArray*)>
    static JSCValue* trampoline(GPtrArray* arguments, gpointer engine);
    template <JSCValue* (ScriptEngine::*Method)(GPtrArray*)>
    void addFunction(JSCValue* object, const char* name);
    JSCValue* undefined();
    ValueRef number(double value);
    ValueRef text(const std::string& value);

    const std::weak_ptr<ScriptBridge> bridge_;
    const Value modules_;
    GRef<JSCContext> context_;
    GRef<JSCValue> runtime_;
    bool loaded_ = false;
    std::optional<ScriptError> fatal_;
    std::map<int, Root> roots_;
    std::map<int, Unique<GSource, g_source_unref>> timers_;
    std::shared_ptr<ScriptFetch> fetch_;
};

}  // namespace kit
