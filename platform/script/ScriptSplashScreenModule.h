#pragma once

#include <memory>

#include "platform/foundation/ObserverSlot.h"
#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.SplashScreen: lets the bundle take the launch screen down once it has drawn its first
// screen. Built into every bridge. It runs on the UI manager's layout queue, and hide() takes effect
// when the batch it came in is complete: after the UI manager has sent that batch's views to the
// screen, so the launch screen never goes before them.
class ScriptSplashScreenModule : public ScriptModule {
public:
    static std::shared_ptr<ScriptSplashScreenModule> create();
    MethodQueue methodQueue() const override { return MethodQueue::layout; }
    void batchDidComplete() override;
    // Told each time a bundle hides the launch screen itself (not when native code takes it down after
    // a failure), on the layout queue.
    static ObserverSlot<>& hiddenByBundle();

private:
    ScriptSplashScreenModule();
    void hide();

    // Layout queue: the bundle asked in the batch under way.
    bool hideAsked_ = false;
};

}  // namespace kit
