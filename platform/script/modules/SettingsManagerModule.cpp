#include "platform/script/modules/SettingsManagerModule.h"

#include "platform/foundation/Log.h"
#include "platform/script/modules/ModuleArguments.h"

namespace kit {

std::shared_ptr<SettingsManagerModule> SettingsManagerModule::create()
{
    return std::shared_ptr<SettingsManagerModule>(new SettingsManagerModule);
}

SettingsManagerModule::SettingsManagerModule()
{
    exportMethod({"", "setValues:(NSDictionary *)values", false}, [this](const ScriptCall& call) {
        const Value* values = moduleArguments::object(call, 0, "SettingsManager.setValues", "the values");
        if (!values)
            return;
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : values->items())
            settings_[key] = value;
    });
    exportMethod({"", "deleteValues:(NSArray *)keys", false}, [this](const ScriptCall& call) {
        const Value& keys = call.argument(0);
        if (!keys.is_array()) {
            log::error("SettingsManager.deleteValues: expected a list of keys, got {}; nothing is deleted",
                       moduleArguments::shown(keys));
            return;
        }
        std::lock_guard lock(mutex_);
        for (const auto& key : keys) {
            if (key.is_string())
                settings_.erase(key.get<std::string>());
            else
                log::error("SettingsManager.deleteValues: {} is no key; skipped", moduleArguments::shown(key));
        }
    });
}

Value SettingsManagerModule::constantsToExport()
{
    return {{"settings", settings()}};
}

Value SettingsManagerModule::settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

}  // namespace kit
