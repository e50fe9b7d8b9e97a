#pragma once

#include <functional>
#include <vector>

#include "platform/script/ScriptCall.h"
#include "platform/script/ScriptMethod.h"

namespace kit {

// A native object the script reaches as NativeModules.<name>. Made once per bridge by the factory it
// was registered with (see ScriptModuleRegistry); the bridge holds it. Its exported methods run on
// the bridge's module queue — never the main thread — one at a time, in the order the script called
// them. Nothing may throw out of invoke: the bridge catches and logs what does.
//
// A module lists its methods with exportMethod() in its constructor:
//   exportMethod({"", "iOSToast:(NSString *)message", false}, [this](const ScriptCall& call) { … });
// or overrides exportedMethods() and invoke() itself.
class ScriptModule {
public:
    virtual ~ScriptModule() = default;
    ScriptModule(const ScriptModule&) = delete;
    ScriptModule& operator=(const ScriptModule&) = delete;

    // In declaration order. Asked once, when a bridge sets the module up.
    virtual std::vector<ScriptMethod> exportedMethods() const { return methods_; }
    // Module queue: runs exportedMethods()[index].
    virtual void invoke(size_t index, const ScriptCall& call);

protected:
    ScriptModule() = default;
    void exportMethod(ScriptMethod method, std::function<void(const ScriptCall&)> body);

private:
    std::vector<ScriptMethod> methods_;
    std::vector<std::function<void(const ScriptCall&)>> bodies_;
};

}  // namespace kit
