#include "platform/script/modules/DevSettingsModule.h"

#include "platform/script/ScriptBridge.h"

#include "platform/foundation/Log.h"
#include "platform/script/modules/ModuleArguments.h"

namespace kit {

std::shared_ptr<DevSettingsModule> DevSettingsModule::create()
{
    return std::shared_ptr<DevSettingsModule>(new DevSettingsModule);
}

DevSettingsModule::DevSettingsModule()
{
    static const struct {
        const char* name;
        const char* signature;
    } methods[] = {
        {"onFastRefresh", "onFastRefresh"},
        {"setHotLoadingEnabled", "setHotLoadingEnabled:(BOOL)enabled"},
        {"setProfilingEnabled", "setProfilingEnabled:(BOOL)enabled"},
        {"toggleElementInspector", "toggleElementInspector"},
        {"addMenuItem", "addMenuItem:(NSString *)title"},
        {"openDebugger", "openDebugger"},
        {"setIsShakeToShowDevMenuEnabled", "setIsShakeToShowDevMenuEnabled:(BOOL)enabled"},
    };
    // A reload runs the bundle again from the start, as the app's delegate makes it do.
    exportMethod({"reload", "reload", false}, [this](const ScriptCall&) {
        if (auto bridge = this->bridge())
            bridge->reload("DevSettings.reload");
    });
    exportMethod({"reloadWithReason", "reloadWithReason:(NSString *)reason", false}, [this](const ScriptCall& call) {
        if (auto bridge = this->bridge())
            bridge->reload(call.argument(0).is_string() ? call.argument(0).get<std::string>() : "no reason given");
    });
    for (const auto& method : methods) {
        const std::string name = method.name;
        exportMethod({name, method.signature, false}, [name](const ScriptCall& call) {
            log::debug("DevSettings.{}({}): a release build has no developer settings; nothing done", name,
                       call.arguments.empty() ? std::string() : moduleArguments::shown(call.argument(0)));
        });
    }
}

}  // namespace kit
