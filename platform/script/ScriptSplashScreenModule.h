#pragma once

#include <memory>

#include "platform/foundation/ObserverSlot.h"
#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.SplashScreen: lets the bundle take the launch screen down once it has drawn its first
// screen. Built into every bridge. hide() runs on the UI manager's layout queue, after the views of the
// script's earlier batches are on their way to the screen (a component hides it from an effect, which
// runs in the batch after the one that drew it), so the launch screen does not go before them.
class ScriptSplashScreenModule : public ScriptModule {
public:
    static std::shared_ptr<ScriptSplashScreenModule> create();
    MethodQueue methodQueue() const override { return MethodQueue::layout; }
    // Told each time a bundle hides the launch screen itself (not when native code takes it down after
    // a failure), on the layout queue.
    static ObserverSlot<>& hiddenByBundle();

private:
    ScriptSplashScreenModule();
};

}  // namespace kit
