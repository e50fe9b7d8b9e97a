#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"

namespace kit {

Screen& Screen::mainScreen()
{
    // Never destroyed: views and controllers the application object owns still use it while that
    // object goes at exit.
    static Screen& screen = *new Screen;
    return screen;
}

Rect Screen::bounds() const
{
    const Size portrait = Device::currentDevice().profile().screenSize;
    if (isLandscape(Application::shared().statusBarOrientation()))
        return {0, 0, portrait.height, portrait.width};
    return {0, 0, portrait.width, portrait.height};
}

double Screen::scale() const
{
    return Device::currentDevice().profile().scale;
}

EdgeInsets Screen::safeAreaInsets() const
{
    const auto& profile = Device::currentDevice().profile();
    return isLandscape(Application::shared().statusBarOrientation()) ? profile.landscapeSafeAreaInsets
                                                                      : profile.safeAreaInsets;
}

}  // namespace kit
