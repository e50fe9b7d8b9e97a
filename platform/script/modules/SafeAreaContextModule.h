#pragma once

#include <memory>

#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.RNCSafeAreaContext, the native side of react-native-safe-area-context:
// initialWindowMetrics, the window's frame and the edges kept clear of the notch and the home
// indicator, from the device profile in the interface's current orientation. Constants only; the
// provider view reports later changes. Per bridge; asked on the main thread.
class SafeAreaContextModule : public ScriptModule {
public:
    static std::shared_ptr<SafeAreaContextModule> create();
    Value constantsToExport() override;

private:
    SafeAreaContextModule() = default;
};

}  // namespace kit
