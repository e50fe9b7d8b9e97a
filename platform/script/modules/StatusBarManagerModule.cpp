#include "platform/script/modules/StatusBarManagerModule.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/script/modules/ModuleArguments.h"
#include "platform/ui/Application.h"

namespace kit {

std::shared_ptr<StatusBarManagerModule> StatusBarManagerModule::create()
{
    return std::shared_ptr<StatusBarManagerModule>(new StatusBarManagerModule);
}

StatusBarManagerModule::StatusBarManagerModule()
{
    exportMethod({"", "getHeight:(RCTResponseSenderBlock)callback", false}, [](const ScriptCall& call) {
        MainQueue::async([callback = call.callbacks.empty() ? ScriptCallback() : call.callbacks[0]] {
            if (callback)
                callback(Value::array({Value{{"height", Application::shared().statusBarFrame().size.height}}}));
        });
    });
    exportMethod({"", "setNetworkActivityIndicatorVisible:(BOOL)visible", false}, [](const ScriptCall& call) {
        if (const auto visible = moduleArguments::boolean(call, 0, "StatusBarManager.setNetworkActivityIndicatorVisible",
                                                          "visible"))
            log::debug("StatusBarManager: the network activity indicator {} (not drawn here)", *visible ? "on" : "off");
    });
    exportMethod({"", "setStyle:(NSString *)statusBarStyle animated:(BOOL)animated", false}, [](const ScriptCall& call) {
        const Value& name = call.argument(0);
        UIStatusBarStyle style = UIStatusBarStyleDefault;
        if (name.is_null() || name == "default")
            style = UIStatusBarStyleDefault;
        else if (name == "dark-content")
            style = UIStatusBarStyleDarkContent;
        else if (name == "light-content")
            style = UIStatusBarStyleLightContent;
        else {
            log::error("StatusBarManager.setStyle: {} is none of default, dark-content and light-content; ignored",
                       moduleArguments::shown(name));
            return;
        }
        MainQueue::async([style] { Application::shared().setStatusBarStyle(style); });
    });
    exportMethod({"", "setHidden:(BOOL)hidden withAnimation:(NSString *)withAnimation", false}, [](const ScriptCall& call) {
        const auto hidden = moduleArguments::boolean(call, 0, "StatusBarManager.setHidden", "hidden");
        if (!hidden)
            return;
        const Value& name = call.argument(1);
        const UIStatusBarAnimation animation = name == "fade"    ? UIStatusBarAnimationFade
                                               : name == "slide" ? UIStatusBarAnimationSlide
                                                                 : UIStatusBarAnimationNone;
        MainQueue::async([hidden = *hidden, animation] { Application::shared().setStatusBarHidden(hidden, animation); });
    });
}

Value StatusBarManagerModule::constantsToExport()
{
    return {{"HEIGHT", Application::shared().statusBarFrame().size.height}};
}

}  // namespace kit
