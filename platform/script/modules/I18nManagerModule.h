#pragma once

#include <memory>
#include <string>

#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.I18nManager: the layout direction React Native's styles follow. Talvenor's screens are
// left to right, so isRTL is false whatever the script asks for; allowRTL, forceRTL and
// swapLeftAndRightInRTL are noted in the log and change nothing. localeIdentifier is the user's
// language as the phone names it ("zh_CN"). Made per bridge; its methods run on the module queue.
class I18nManagerModule : public ScriptModule {
public:
    static std::shared_ptr<I18nManagerModule> create();
    Value constantsToExport() override;

    // From the process's locale settings (LC_ALL, LC_MESSAGES, LANG): "en_US" for "en_US.UTF-8@euro";
    // "en_US" too when they name none or the C locale.
    static std::string localeIdentifier();

private:
    I18nManagerModule();
};

}  // namespace kit
