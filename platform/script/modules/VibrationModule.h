#pragma once

#include <memory>

#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.Vibration: React Native's Vibration. There is no vibration motor here, so vibrate,
// vibrateByPattern and cancel do nothing; the first call of the process says so in one info line.
// Per bridge; module queue.
class VibrationModule : public ScriptModule {
public:
    static std::shared_ptr<VibrationModule> create();

private:
    VibrationModule();
};

}  // namespace kit
