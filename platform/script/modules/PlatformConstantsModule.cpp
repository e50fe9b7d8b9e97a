#include "platform/script/modules/PlatformConstantsModule.h"

#include "platform/ui/Device.h"

namespace kit {

std::shared_ptr<PlatformConstantsModule> PlatformConstantsModule::create()
{
    return std::shared_ptr<PlatformConstantsModule>(new PlatformConstantsModule);
}

Value PlatformConstantsModule::constantsToExport()
{
    const Device& device = Device::currentDevice();
    // The phone's own rule: a screen 768 points or more across in portrait is a pad.
    const bool pad = device.profile().screenSize.width >= 768;
    return {
        {"forceTouchAvailable", false},
        {"interfaceIdiom", pad ? "pad" : "phone"},
        {"isTesting", false},
        {"isDisableAnimations", false},
        {"isMacCatalyst", false},
        {"osVersion", device.systemVersion()},
        {"systemName", "iOS"},
        {"reactNativeVersion",
         {{"major", reactNativeMajor}, {"minor", reactNativeMinor}, {"patch", reactNativePatch}, {"prerelease", nullptr}}},
    };
}

}  // namespace kit
