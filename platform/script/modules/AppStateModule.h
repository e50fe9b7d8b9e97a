#pragma once

#include <memory>

#include "platform/script/ScriptEventEmitter.h"

namespace kit {

// NativeModules.AppState: whether the app is in front, as React Native's AppState reads it: the
// constant initialAppState ("active": a bundle runs once the app is up) and getCurrentAppState, which
// answers {app_state: "active" | "inactive" | "background"} from the application object. Events
// appStateDidChange and memoryWarning are what the script may listen for. Made per bridge; its methods
// run on the module queue and read the state on the main queue.
class AppStateModule : public ScriptEventEmitter {
public:
    static std::shared_ptr<AppStateModule> create();
    std::vector<std::string> supportedEvents() const override { return {"appStateDidChange", "memoryWarning"}; }
    Value constantsToExport() override { return {{"initialAppState", "active"}}; }

private:
    AppStateModule();
};

}  // namespace kit
