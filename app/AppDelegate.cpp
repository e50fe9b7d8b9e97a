#include "app/AppDelegate.h"

#include "platform/ui/Orientation.h"

std::shared_ptr<AppDelegate> AppDelegate::create()
{
    return std::shared_ptr<AppDelegate>(new AppDelegate);
}

unsigned long AppDelegate::supportedInterfaceOrientationsForWindow(kit::Application&, const std::shared_ptr<kit::Window>&)
{
    return blockRotation_ == 1 ? kit::UIInterfaceOrientationMaskLandscapeRight : kit::UIInterfaceOrientationMaskPortrait;
}
