#pragma once

#include <memory>
#include <mutex>

#include "platform/foundation/NotificationCenter.h"
#include "platform/script/ScriptEventEmitter.h"

namespace kit {

// NativeModules.DeviceInfo: React Native's Dimensions — the window and the screen in points, with the
// scale and font scale, from the device profile in the interface's current orientation. When the
// interface turns (kit posts UIDeviceOrientationDidChangeNotification once the window has turned) and
// the sizes changed, the script hears "didUpdateDimensions" with the new ones. Made per bridge on the
// main thread; the notification arrives there too.
class DeviceInfoModule : public ScriptEventEmitter {
public:
    static std::shared_ptr<DeviceInfoModule> create();
    ~DeviceInfoModule() override;

    std::vector<std::string> supportedEvents() const override { return {"didUpdateDimensions"}; }
    Value constantsToExport() override;

    // {window, screen}, each {width, height, scale, fontScale}. Main thread.
    static Value dimensions();

private:
    DeviceInfoModule() = default;
    void interfaceMayHaveTurned();

    NotificationCenter::ObserverToken observer_ = 0;
    std::mutex mutex_;
    Value sent_;
};

}  // namespace kit
