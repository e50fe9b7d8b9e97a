/*
 * Hands out the app's shared fonts, colours, pictures and bar heights as function-local statics.
 * Building each value on first call instead of at program start lets one depend on another, as the
 * retry pictures do on their colours, without relying on the order in which source files are
 * initialised. Callers get references to the kept objects, not copies.
 */
#include "common/Theme.h"

#include "common/Colors.h"
#include "platform/ui/Application.h"

// Function-local statics are initialised once, even when first used from several threads at once.

double statusBarHeight()
{
    // Read only once, so a status bar that is hidden or resized later changes neither this height
    // nor navigationBarHeight.
    static const double height = kit::Application::shared().statusBarFrame().height();
    return height;
}

double navigationBarHeight()
{
    // A status bar of 20 points gives 64.
    static const double height = statusBarHeight() + navigationRowHeight;
    return height;
}

const kit::FontPtr& lightFont12()
{
    static const kit::FontPtr font = kit::Font::named("PingFangSC-Light", 12);
    return font;
}

const kit::FontPtr& lightFont14()
{
    static const kit::FontPtr font = kit::Font::named("PingFangSC-Light", 14);
    return font;
}

const kit::FontPtr& lightFont16()
{
    static const kit::FontPtr font = kit::Font::named("PingFangSC-Light", 16);
    return font;
}

const kit::FontPtr& lightFont18()
{
    static const kit::FontPtr font = kit::Font::named("PingFangSC-Light", 18);
    return font;
}

const kit::Color& pageBackgroundColor()
{
    static const kit::Color color = colorFromHex("#F8F8F8", 1.0);
    return color;
}

const kit::Color& placeholderTextColor()
{
    static const kit::Color color = colorFromHex("#999999", 1.0);
    return color;
}

const kit::Color& loadingTextColor()
{
    static const kit::Color color = colorFromHex("#666666", 1.0);
    return color;
}

const kit::Color& progressBarColor()
{
    static const kit::Color color = colorFromHex("#FF9B39", 1.0);
    return color;
}

const kit::Color& placeholderSubTextColor()
{
    static const kit::Color color = colorFromHex("#FF935C", 1.0);
    return color;
}

const kit::Color& barTitleColor()
{
    static const kit::Color color = colorFromHex("#FFFFFF", 1.0);
    return color;
}

const kit::Color& retryButtonColor()
{
    static const kit::Color color = colorFromHex("#F54252", 1.0);
    return color;
}

const kit::Color& retryButtonPressedColor()
{
    static const kit::Color color = colorFromHex("#E53444", 1.0);
    return color;
}

const kit::ImagePtr& retryButtonImage()
{
    // Asking for the colour here also builds it if nothing has used it yet.
    static const kit::ImagePtr image = solidColorImage(retryButtonColor());
    return image;
}

const kit::ImagePtr& retryButtonPressedImage()
{
    static const kit::ImagePtr image = solidColorImage(retryButtonPressedColor());
    return image;
}
