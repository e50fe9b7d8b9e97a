#include "platform/script/ScriptSplashScreenModule.h"

#include <utility>

#include "platform/script/ScriptBridge.h"
#include "platform/services/SplashScreen.h"

namespace kit {

std::shared_ptr<ScriptSplashScreenModule> ScriptSplashScreenModule::create()
{
    return std::shared_ptr<ScriptSplashScreenModule>(new ScriptSplashScreenModule);
}

ScriptSplashScreenModule::ScriptSplashScreenModule()
{
    exportMethod({"", "hide", false}, [this](const ScriptCall&) {
        const auto runtime = bridge();
        if (runtime && runtime->runsReactNative())
            hideAsked_ = true;
        else
            hide();
    });
}

void ScriptSplashScreenModule::batchDidComplete()
{
    if (std::exchange(hideAsked_, false))
        hide();
}

void ScriptSplashScreenModule::hide()
{
    hiddenByBundle().notify();
    SplashScreen::hide();
}

ObserverSlot<>& ScriptSplashScreenModule::hiddenByBundle()
{
    static ObserverSlot<> slot;
    return slot;
}

}  // namespace kit
