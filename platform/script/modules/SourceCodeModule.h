#pragma once

#include <memory>
#include <string>

#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.SourceCode: scriptURL, where the bundle came from as a file:// address (or as the
// address it was given when it already is one), against which React Native resolves the bundle's
// pictures under assets/. Constants only. Made per bridge, before the bridge knows its bundle, so it
// holds the bridge weakly from the start and reads the location when the constants are asked for.
class SourceCodeModule : public ScriptModule {
public:
    static std::shared_ptr<SourceCodeModule> create(std::weak_ptr<ScriptBridge> bridge);
    Value constantsToExport() override;

    // A bundle location as an address: absolute paths become file:// addresses, addresses stay.
    static std::string scriptURLFor(const std::string& location);

private:
    explicit SourceCodeModule(std::weak_ptr<ScriptBridge> bridge) : owner_(std::move(bridge)) {}

    std::weak_ptr<ScriptBridge> owner_;
};

}  // namespace kit
