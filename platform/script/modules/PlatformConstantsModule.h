#pragma once

#include <memory>

#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.PlatformConstants: what React Native's Platform reads on iOS — the system's name and
// version, the interface idiom (phone or pad, from the device profile), the React Native version this
// host speaks for (the pinned 0.81.6, which the JavaScript checks against its own), and that nothing
// here is a test run, a Mac or force touch. Constants only. Made per bridge; asked on the main thread.
class PlatformConstantsModule : public ScriptModule {
public:
    static std::shared_ptr<PlatformConstantsModule> create();
    Value constantsToExport() override;

    static constexpr int reactNativeMajor = 0;
    static constexpr int reactNativeMinor = 81;
    static constexpr int reactNativePatch = 6;

private:
    PlatformConstantsModule() = default;
};

}  // namespace kit
