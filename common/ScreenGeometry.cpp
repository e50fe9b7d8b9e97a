/*
 * Works out portrait screen measurements and detects a bottom safe-area inset. The two sizes are
 * computed once and then kept, so a later rotation does not change them, while isNotchedScreen
 * asks afresh on each call.
 */
#include "common/ScreenGeometry.h"

#include <cstdlib>

#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

constexpr double widestPortraitWidth = 414;

}  // namespace

double screenWidth()
{
    static const double width = [] {
        const kit::Rect bounds = kit::Screen::mainScreen().bounds();
        // A 667 by 375 landscape screen gives 375 here and 667 from screenHeight.
        return bounds.width() <= widestPortraitWidth ? bounds.width() : bounds.height();
    }();
    return width;
}

double screenHeight()
{
    static const double height = [] {
        const kit::Rect bounds = kit::Screen::mainScreen().bounds();
        return bounds.height() > widestPortraitWidth ? bounds.height() : bounds.width();
    }();
    return height;
}

bool isNotchedScreen()
{
    // atoi stops at the dot, so "11.4" compares as 11.
    if (std::atoi(kit::Device::currentDevice().systemVersion().c_str()) < 11)
        return false;
    auto window = kit::Window::keyWindow();
    return window && window->safeAreaInsets().bottom > 0;
}
