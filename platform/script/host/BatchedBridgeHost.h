#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <jsc/jsc.h>

#include "platform/foundation/GRef.h"
#include "platform/script/ScriptError.h"
#include "platform/script/host/ScriptHost.h"

namespace kit {

class ScriptBridge;

// Runs a React Native bundle, React Native's own JavaScript unmodified, over its batched bridge:
// before the bundle, the context gets __fbBatchedBridgeConfig (each module's name, constants, method
// names, promise and synchronous method ids), NativeModules built from it, and the native functions
// the message queue calls — nativeFlushQueueImmediate, nativeCallSyncHook, nativeLoggingHook and
// nativePerformanceNow. Native code reaches the script through __fbBatchedBridge's
// callFunctionReturnFlushedQueue, invokeCallbackAndReturnFlushedQueue and flushedQueue; every call
// the script queued comes back with their answer and goes to the bridge's modules. Script thread.
class BatchedBridgeHost : public ScriptHost, public std::enable_shared_from_this<BatchedBridgeHost> {
public:
    // `modules` is the remote module configuration: [[name, constants, methods, promiseIds, syncIds]].
    static std::shared_ptr<BatchedBridgeHost> create(std::weak_ptr<ScriptBridge> bridge, Value modules);
    ~BatchedBridgeHost() override;

    void start() override;
    void load(const std::string& location) override;
    void evaluate(const Result<std::string>& source, const std::string& url) override;
    void runApplication(int tag, std::weak_ptr<ScriptRootView> view, std::string moduleName, Value props) override;
    void stopApplication(int tag) override;
    void deliverEvents(std::vector<Event>& events) override;
    void settle(uint64_t callbackId, bool resolved, const Value& payload) override;
    void callFunction(const std::string& module, const std::string& method, const Value& arguments) override;
    void invokeCallback(uint64_t callbackId, const Value& arguments) override;
    void stopAfterFatalError(const ScriptError& error) override;
    void shutdown() override;

private:
    using ValueRef = GRef<JSCValue>;
    struct Root {
        std::weak_ptr<ScriptRootView> view;
        std::string moduleName;
        Value props;
    };

    BatchedBridgeHost(std::weak_ptr<ScriptBridge> bridge, Value modules);

    // Calls __fbBatchedBridge[method](...arguments) and hands the calls it returns to the modules: one
    // whole batch of the script's work.
    void enter(const char* method, std::vector<ValueRef> arguments);
    void dispatchQueue(JSCValue* queue);
    void batchDidComplete();
    void run(const std::string& source, const std::string& location);
    void runRoot(int tag, const Root& root);
    bool logException(const std::string& where);
    void fail(ScriptError error);

    ValueRef toScript(const Value& value);
    Value fromScript(JSCValue* value);

    // What the script calls; each returns a new reference.
    JSCValue* nativeFlushQueueImmediate(GPtrArray* arguments);
    JSCValue* nativeCallSyncHook(GPtrArray* arguments);
    JSCValue* nativeLoggingHook(GPtrArray* arguments);
    JSCValue* nativePerformanceNow(GPtrArray* arguments);
    JSCValue* nativeModuleMissing(GPtrArray* arguments);
    template <JSCValue* (BatchedBridgeHost::*Method)(GPtrArray*)>
    static JSCValue* trampoline(GPtrArray* arguments, gpointer host);
    template <JSCValue* (BatchedBridgeHost::*Method)(GPtrArray*)>
    void addGlobalFunction(const char* name);
    JSCValue* undefined();

    const std::weak_ptr<ScriptBridge> bridge_;
    const Value modules_;
    GRef<JSCContext> context_;
    // React Native's MessageQueue, once the bundle has set it up.
    ValueRef batchedBridge_;
    std::optional<ScriptError> fatal_;
    std::map<int, Root> roots_;
    struct Call {
        std::string module;
        std::string method;
        Value arguments;
    };
    // Calls that came before the bundle set up its bridge.
    std::vector<Call> early_;
};

}  // namespace kit
