#include "platform/script/modules/AppStateModule.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/Application.h"

namespace kit {

std::shared_ptr<AppStateModule> AppStateModule::create()
{
    return std::shared_ptr<AppStateModule>(new AppStateModule);
}

AppStateModule::AppStateModule()
{
    exportMethod({"", "getCurrentAppState:(RCTResponseSenderBlock)success error:(RCTResponseSenderBlock)error", false},
                 [](const ScriptCall& call) {
                     MainQueue::async([success = call.callbacks.empty() ? ScriptCallback() : call.callbacks[0]] {
                         const char* state = "active";
                         switch (Application::shared().applicationState()) {
                         case UIApplicationStateActive: state = "active"; break;
                         case UIApplicationStateInactive: state = "inactive"; break;
                         case UIApplicationStateBackground: state = "background"; break;
                         }
                         if (success)
                             success(Value::array({Value{{"app_state", state}}}));
                     });
                 });
}

}  // namespace kit
