#include "platform/script/modules/I18nManagerModule.h"

#include <glib.h>

#include "platform/foundation/Log.h"
#include "platform/script/modules/ModuleArguments.h"

namespace kit {

std::shared_ptr<I18nManagerModule> I18nManagerModule::create()
{
    return std::shared_ptr<I18nManagerModule>(new I18nManagerModule);
}

I18nManagerModule::I18nManagerModule()
{
    for (const char* name : {"allowRTL", "forceRTL", "swapLeftAndRightInRTL"}) {
        const std::string label = std::string("I18nManager.") + name;
        exportMethod({name, std::string(name) + ":(BOOL)value", false}, [label](const ScriptCall& call) {
            if (const auto value = moduleArguments::boolean(call, 0, label, "its flag"))
                log::debug("{}({}): layouts stay left to right here", label, *value);
        });
    }
}

std::string I18nManagerModule::localeIdentifier()
{
    for (const gchar* const* name = g_get_language_names(); name && *name; ++name) {
        std::string text = *name;
        if (text == "C" || text == "POSIX" || text.rfind("C.", 0) == 0)
            continue;
        text = text.substr(0, text.find_first_of(".@"));
        if (!text.empty())
            return text;
    }
    return "en_US";
}

Value I18nManagerModule::constantsToExport()
{
    return {{"isRTL", false}, {"doLeftAndRightSwapInRTL", true}, {"localeIdentifier", localeIdentifier()}};
}

}  // namespace kit
