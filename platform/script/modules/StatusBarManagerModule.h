#pragma once

#include <memory>

#include "platform/script/ScriptEventEmitter.h"

namespace kit {

// NativeModules.StatusBarManager, iOS's: React Native's StatusBar sets the bar's style and hides or
// shows it through the application object, on the main queue; HEIGHT (a constant) and getHeight
// (a callback with {height}) give the device profile's status-bar height, 0 while the bar is hidden.
// The network activity indicator has no place on a Linux phone's bar and is only noted. Per bridge;
// its methods run on the module queue and hop to the main queue.
class StatusBarManagerModule : public ScriptEventEmitter {
public:
    static std::shared_ptr<StatusBarManagerModule> create();
    std::vector<std::string> supportedEvents() const override
    {
        return {"statusBarFrameDidChange", "statusBarFrameWillChange"};
    }
    Value constantsToExport() override;

private:
    StatusBarManagerModule();
};

}  // namespace kit
