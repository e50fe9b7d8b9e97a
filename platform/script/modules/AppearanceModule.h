#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/script/ScriptEventEmitter.h"

namespace kit {

// NativeModules.Appearance: the colour scheme React Native's useColorScheme reads. Talvenor's screens
// are drawn light, so getColorScheme answers "light" until the bundle sets a scheme of its own with
// setColorScheme ("light", "dark", or "unspecified" for the system's again); a change reaches the
// script as "appearanceChanged" {colorScheme}. Made per bridge; module queue (getColorScheme is
// synchronous: the script waits for it there).
class AppearanceModule : public ScriptEventEmitter {
public:
    static std::shared_ptr<AppearanceModule> create();
    std::vector<std::string> supportedEvents() const override { return {"appearanceChanged"}; }
    std::string colorScheme() const;

private:
    AppearanceModule();

    mutable std::mutex mutex_;
    std::string override_;
};

}  // namespace kit
