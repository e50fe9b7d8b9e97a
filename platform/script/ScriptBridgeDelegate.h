#pragma once

#include <memory>
#include <string>

namespace kit {

class ScriptBridge;

// Tells a bridge where its script bundle is. Held weakly by the bridge; asked once, on the thread
// that creates the bridge.
class ScriptBridgeDelegate {
public:
    virtual ~ScriptBridgeDelegate() = default;
    // A file path or a file: address; empty when there is no bundle.
    virtual std::string sourceURLForBridge(const std::shared_ptr<ScriptBridge>& bridge) = 0;
};

}  // namespace kit
