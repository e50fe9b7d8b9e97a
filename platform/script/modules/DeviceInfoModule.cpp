#include "platform/script/modules/DeviceInfoModule.h"

#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace kit {

std::shared_ptr<DeviceInfoModule> DeviceInfoModule::create()
{
    std::shared_ptr<DeviceInfoModule> module(new DeviceInfoModule);
    std::weak_ptr<DeviceInfoModule> weak = module;
    module->observer_ = NotificationCenter::defaultCenter().addObserver(
        UIDeviceOrientationDidChangeNotification, nullptr, [weak](const Notification&) {
            if (auto strong = weak.lock())
                strong->interfaceMayHaveTurned();
        });
    return module;
}

DeviceInfoModule::~DeviceInfoModule()
{
    NotificationCenter::defaultCenter().removeObserver(observer_);
}

Value DeviceInfoModule::dimensions()
{
    const Screen& screen = Screen::mainScreen();
    const Rect bounds = screen.bounds();
    // The app's window covers the whole screen, as on the phone.
    const Value metrics{
        {"width", bounds.size.width}, {"height", bounds.size.height}, {"scale", screen.scale()}, {"fontScale", 1.0}};
    return {{"window", metrics}, {"screen", metrics}};
}

Value DeviceInfoModule::constantsToExport()
{
    Value now = dimensions();
    {
        std::lock_guard lock(mutex_);
        sent_ = now;
    }
    return {{"Dimensions", std::move(now)}, {"isIPhoneX_deprecated", Screen::mainScreen().safeAreaInsets().bottom > 0}};
}

void DeviceInfoModule::interfaceMayHaveTurned()
{
    Value now = dimensions();
    {
        std::lock_guard lock(mutex_);
        if (now == sent_)
            return;
        sent_ = now;
    }
    sendEventWithName("didUpdateDimensions", std::move(now));
}

}  // namespace kit
