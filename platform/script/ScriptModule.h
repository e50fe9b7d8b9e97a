#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/script/ScriptCall.h"
#include "platform/script/ScriptMethod.h"

namespace kit {

class ScriptBridge;

// A native object the script reaches as NativeModules.<name>. Made once per bridge by the factory it
// was registered with (see ScriptModuleRegistry); the bridge holds it and hands itself over through
// setBridge(), held weakly. Its exported methods run on the queue methodQueue() names — by default
// the bridge's module queue — one at a time, in the order the script called them. Nothing may throw out of invoke: the bridge catches and logs what does.
//
// A module lists its methods with exportMethod() in its constructor:
//   exportMethod({"", "iOSToast:(NSString *)message", false}, [this](const ScriptCall& call) { … });
// or overrides exportedMethods() and invoke() itself.
class ScriptModule {
public:
    virtual ~ScriptModule() = default;
    ScriptModule(const ScriptModule&) = delete;
    ScriptModule& operator=(const ScriptModule&) = delete;

    // Where the bridge runs the module's methods and batchDidComplete().
    enum class MethodQueue {
        // The bridge's serial module queue.
        module,
        // The script thread itself, in the middle of the script's own work: for methods that only
        // note something down or start a timer, and never wait. Nothing may call into the script
        // from there; answers go through the bridge, which queues them.
        script,
        // The UI manager's serial layout queue.
        layout,
        // The main thread, for methods that only put something on screen (an alert). The script never
        // waits for it: such a module has no synchronous methods.
        main,
    };
    virtual MethodQueue methodQueue() const { return MethodQueue::module; }

    // In declaration order. Asked once, when a bridge sets the module up.
    virtual std::vector<ScriptMethod> exportedMethods() const { return methods_; }
    // The values the script finds on the module beside its methods (an object; null for none). Asked
    // once, on the main thread, when a bridge sets the module up.
    virtual Value constantsToExport() { return nullptr; }
    // On the method queue: runs exportedMethods()[index].
    virtual void invoke(size_t index, const ScriptCall& call);
    // On the method queue, after the last call of each batch of the script's calls that reached
    // this module: the script has finished the piece of work those calls belong to.
    virtual void batchDidComplete() {}

    void setBridge(std::weak_ptr<ScriptBridge> bridge);
    std::shared_ptr<ScriptBridge> bridge() const;

protected:
    ScriptModule() = default;
    void exportMethod(ScriptMethod method, std::function<void(const ScriptCall&)> body);

private:
    mutable std::mutex bridgeMutex_;
    std::weak_ptr<ScriptBridge> bridge_;
    std::vector<ScriptMethod> methods_;
    std::vector<std::function<void(const ScriptCall&)>> bodies_;
};

}  // namespace kit
