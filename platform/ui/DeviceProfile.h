#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"

namespace kit {

// A phone's screen as the app sees it: what Screen and the status bar report. The process picks one
// at start-up (Device::currentDevice()); a plain value, shared freely.
struct DeviceProfile {
    std::string name;
    // Portrait, in points.
    Size screenSize;
    // Pixels per point.
    double scale = 1;
    double statusBarHeight = 0;
    EdgeInsets safeAreaInsets;
    EdgeInsets landscapeSafeAreaInsets;

    // "notched" (375 × 812 at 3×), "classic" (375 × 667 at 2×) and "tablet" (768 × 1024 at 2×).
    static const std::vector<DeviceProfile>& all();
    static std::optional<DeviceProfile> named(std::string_view name);
};

}  // namespace kit
