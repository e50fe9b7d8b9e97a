#pragma once

#include <memory>

#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.SplashScreen: lets the bundle take the launch screen down once it has drawn its first
// screen. Built into every bridge; hide() runs on the module queue.
class ScriptSplashScreenModule : public ScriptModule {
public:
    static std::shared_ptr<ScriptSplashScreenModule> create();

private:
    ScriptSplashScreenModule();
};

}  // namespace kit
