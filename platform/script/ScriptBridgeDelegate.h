#pragma once

#include <memory>
#include <string>

namespace kit {

class ScriptBridge;

// Tells a bridge where its script bundle is (asked once, on the thread that creates the bridge) and
// hears when its script wants to run again. Held weakly by the bridge.
class ScriptBridgeDelegate {
public:
    virtual ~ScriptBridgeDelegate() = default;
    // A file path or a file: address; empty when there is no bundle.
    virtual std::string sourceURLForBridge(const std::shared_ptr<ScriptBridge>& bridge) = 0;
    // Main thread. The script asked for a reload (DevSettings.reload): a delegate that can makes a new
    // bridge for the same screens; by default nothing happens.
    virtual void bridgeWantsReload(const std::shared_ptr<ScriptBridge>&) {}
};

}  // namespace kit
