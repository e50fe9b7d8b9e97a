#include "platform/script/ScriptSplashScreenModule.h"

#include <utility>

#include "platform/services/SplashScreen.h"

namespace kit {

std::shared_ptr<ScriptSplashScreenModule> ScriptSplashScreenModule::create()
{
    return std::shared_ptr<ScriptSplashScreenModule>(new ScriptSplashScreenModule);
}

ScriptSplashScreenModule::ScriptSplashScreenModule()
{
    exportMethod({"", "hide", false}, [this](const ScriptCall&) { hideAsked_ = true; });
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
    // Made on first use and shared by all instances.
    static ObserverSlot<> slot;
    return slot;
}

}  // namespace kit
