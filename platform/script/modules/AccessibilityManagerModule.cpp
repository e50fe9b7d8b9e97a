#include "platform/script/modules/AccessibilityManagerModule.h"

#include "platform/foundation/Log.h"
#include "platform/script/modules/ModuleArguments.h"

namespace kit {

std::shared_ptr<AccessibilityManagerModule> AccessibilityManagerModule::create()
{
    return std::shared_ptr<AccessibilityManagerModule>(new AccessibilityManagerModule);
}

AccessibilityManagerModule::AccessibilityManagerModule()
{
    for (const char* name :
         {"getCurrentBoldTextState", "getCurrentGrayscaleState", "getCurrentInvertColorsState",
          "getCurrentReduceMotionState", "getCurrentDarkerSystemColorsState",
          "getCurrentPrefersCrossFadeTransitionsState", "getCurrentReduceTransparencyState",
          "getCurrentVoiceOverState"}) {
        exportMethod({name, std::string(name) + ":(RCTResponseSenderBlock)success error:(RCTResponseSenderBlock)error", false},
                     [](const ScriptCall& call) { call.callback(0, Value::array({false})); });
    }
    exportMethod({"", "setAccessibilityContentSizeMultipliers:(NSDictionary *)multipliers", false},
                 [](const ScriptCall&) {});
    for (const char* name : {"setAccessibilityFocus", "announceForAccessibility"}) {
        const std::string label = std::string("AccessibilityManager.") + name;
        exportMethod({name, std::string(name) + ":(id)value", false}, [label](const ScriptCall& call) {
            log::debug("{}({}): there is no screen reader to tell", label, moduleArguments::shown(call.argument(0)));
        });
    }
    exportMethod({"", "announceForAccessibilityWithOptions:(NSString *)announcement options:(NSDictionary *)options", false},
                 [](const ScriptCall& call) {
                     log::debug("AccessibilityManager.announceForAccessibilityWithOptions({}): there is no screen reader "
                                "to tell",
                                moduleArguments::shown(call.argument(0)));
                 });
}

}  // namespace kit
