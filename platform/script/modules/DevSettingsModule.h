#pragma once

#include <memory>

#include "platform/script/ScriptEventEmitter.h"

namespace kit {

// NativeModules.DevSettings: React Native's developer menu and reloading. A station's bundle runs as a
// release build here, so there is nothing to do: each call is one debug line. The module exists
// because the JavaScript asks for it unconditionally. Made per bridge; module queue.
class DevSettingsModule : public ScriptEventEmitter {
public:
    static std::shared_ptr<DevSettingsModule> create();
    std::vector<std::string> supportedEvents() const override { return {"didPressMenuItem"}; }

private:
    DevSettingsModule();
};

}  // namespace kit
