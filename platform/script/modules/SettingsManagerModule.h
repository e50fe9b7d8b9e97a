#pragma once

#include <memory>
#include <mutex>

#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.SettingsManager: React Native's Settings, kept in memory for the bridge's life (the
// phone keeps them in its user defaults; the bundle's own state lives elsewhere here). The constants
// are the settings at start, none; setValues merges an object's keys in, deleteValues takes keys out.
// Made per bridge; its methods run on the module queue.
class SettingsManagerModule : public ScriptModule {
public:
    static std::shared_ptr<SettingsManagerModule> create();
    Value constantsToExport() override;
    // What setValues and deleteValues have left. Any thread.
    Value settings() const;

private:
    SettingsManagerModule();

    mutable std::mutex mutex_;
    Value settings_ = Value::object();
};

}  // namespace kit
