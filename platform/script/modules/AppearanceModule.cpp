#include "platform/script/modules/AppearanceModule.h"

#include "platform/foundation/Log.h"
#include "platform/script/modules/ModuleArguments.h"

namespace kit {

std::shared_ptr<AppearanceModule> AppearanceModule::create()
{
    return std::shared_ptr<AppearanceModule>(new AppearanceModule);
}

AppearanceModule::AppearanceModule()
{
    exportMethod({"", "getColorScheme", true}, [this](const ScriptCall& call) { call.resolve(colorScheme()); });
    exportMethod({"", "setColorScheme:(NSString *)colorScheme", false}, [this](const ScriptCall& call) {
        const auto scheme = moduleArguments::text(call, 0, "Appearance.setColorScheme", "the colour scheme");
        if (!scheme)
            return;
        if (*scheme != "light" && *scheme != "dark" && *scheme != "unspecified") {
            log::error("Appearance.setColorScheme: \"{}\" is none of light, dark and unspecified; ignored", *scheme);
            return;
        }
        const std::string before = colorScheme();
        {
            std::lock_guard lock(mutex_);
            override_ = *scheme == "unspecified" ? std::string() : *scheme;
        }
        if (const std::string now = colorScheme(); now != before)
            sendEventWithName("appearanceChanged", Value{{"colorScheme", now}});
    });
}

std::string AppearanceModule::colorScheme() const
{
    std::lock_guard lock(mutex_);
    return override_.empty() ? "light" : override_;
}

}  // namespace kit
