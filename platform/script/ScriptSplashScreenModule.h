#pragma once

#include <memory>

#include "platform/foundation/ObserverSlot.h"
#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.SplashScreen: lets the bundle take the launch screen down once it has drawn its first
// screen. Built into every bridge; hide() runs on the module queue.
class ScriptSplashScreenModule : public ScriptModule {
public:
    static std::shared_ptr<ScriptSplashScreenModule> create();
    // Told each time a bundle hides the launch screen itself (not when native code takes it down after
    // a failure), on the module queue.
    static ObserverSlot<>& hiddenByBundle();

private:
    ScriptSplashScreenModule();
};

}  // namespace kit
