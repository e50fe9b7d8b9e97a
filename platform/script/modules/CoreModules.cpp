#include "platform/script/modules/CoreModules.h"

#include "platform/script/ScriptModule.h"

namespace kit {

std::vector<std::pair<std::string, std::shared_ptr<ScriptModule>>> makeCoreModules()
{
    std::vector<std::pair<std::string, std::shared_ptr<ScriptModule>>> modules;
    return modules;
}

}  // namespace kit
