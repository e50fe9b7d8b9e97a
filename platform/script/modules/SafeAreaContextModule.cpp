#include "platform/script/modules/SafeAreaContextModule.h"

#include "platform/ui/Screen.h"

namespace kit {

std::shared_ptr<SafeAreaContextModule> SafeAreaContextModule::create()
{
    return std::shared_ptr<SafeAreaContextModule>(new SafeAreaContextModule);
}

Value SafeAreaContextModule::constantsToExport()
{
    const Screen& screen = Screen::mainScreen();
    const Rect bounds = screen.bounds();
    const EdgeInsets insets = screen.safeAreaInsets();
    return {{"initialWindowMetrics",
             {{"insets", {{"top", insets.top}, {"right", insets.right}, {"bottom", insets.bottom}, {"left", insets.left}}},
              {"frame",
               {{"x", bounds.origin.x}, {"y", bounds.origin.y}, {"width", bounds.size.width}, {"height", bounds.size.height}}}}}};
}

}  // namespace kit
