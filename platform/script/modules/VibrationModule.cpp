#include "platform/script/modules/VibrationModule.h"

#include <atomic>

#include "platform/foundation/Log.h"

namespace kit {
namespace {

void noMotor(const ScriptCall&)
{
    static std::atomic<bool> said = false;
    if (!said.exchange(true))
        log::info("Vibration: there is no vibration motor here; vibrations are not felt");
}

}  // namespace

std::shared_ptr<VibrationModule> VibrationModule::create()
{
    return std::shared_ptr<VibrationModule>(new VibrationModule);
}

VibrationModule::VibrationModule()
{
    exportMethod({"", "vibrate:(double)pattern", false}, noMotor);
    exportMethod({"", "vibrateByPattern:(NSArray *)pattern repeat:(double)repeat", false}, noMotor);
    exportMethod({"", "cancel", false}, noMotor);
}

}  // namespace kit
