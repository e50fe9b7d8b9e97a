#pragma once

#include "platform/ui/Geometry.h"

namespace kit {

// The phone's screen in the interface's current orientation, from the device profile (Device) and the
// application's interface orientation (Application). Stateless; main thread only.
class Screen {
public:
    static Screen& mainScreen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Origin zero; width and height swap while the interface is landscape.
    Rect bounds() const;
    // Pixels per point.
    double scale() const;
    // The edges kept clear of the notch and the home indicator, in the current orientation.
    EdgeInsets safeAreaInsets() const;

private:
    Screen() = default;
};

}  // namespace kit
