/*
 * Gives the bundle a hide method that notifies the observer slot first and then takes the launch
 * screen down.
 */
#include "platform/script/ScriptSplashScreenModule.h"

#include "platform/services/SplashScreen.h"

namespace kit {

std::shared_ptr<ScriptSplashScreenModule> ScriptSplashScreenModule::create()
{
    return std::shared_ptr<ScriptSplashScreenModule>(new ScriptSplashScreenModule);
}

ScriptSplashScreenModule::ScriptSplashScreenModule()
{
    exportMethod({"", "hide", false}, [](const ScriptCall&) {
        hiddenByBundle().notify();
        SplashScreen::hide();
    });
}

ObserverSlot<>& ScriptSplashScreenModule::hiddenByBundle()
{
    // Made on first use and shared by all instances.
    static ObserverSlot<> slot;
    return slot;
}

}  // namespace kit
