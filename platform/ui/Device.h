#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Orientation.h"

namespace kit {

// Posted on NotificationCenter::defaultCenter(), with the device as object, when the device's
// orientation changes.
inline constexpr char UIDeviceOrientationDidChangeNotification[] = "UIDeviceOrientationDidChangeNotification";

// The phone the app runs on: its screen profile, its orientation, its vendor identifier and its
// system version. One per process; its profile is chosen at first use from TALVENOR_DEVICE (a profile
// name, "notched" when unset). Main thread only.
class Device {
public:
    static Device& currentDevice();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const DeviceProfile& profile() const { return profile_; }
    // Starts over on another profile: device and interface back in portrait, status bar shown, the
    // vendor identifier read again from disk. For tests and tools; false (with a log line) for an
    // unknown name, which changes nothing.
    static bool useProfile(const std::string& name);
    static void useProfile(DeviceProfile profile);

    UIDeviceOrientation orientation() const { return orientation_; }

    // The phone's key-value write. Only "orientation" with a device orientation (0 to 6) is known:
    // it sets the orientation, turns the interface to match when the application allows it for the
    // key window (see Application), then posts UIDeviceOrientationDidChangeNotification if the value
    // changed, so observers already see the turned window. Anything else is logged and ignored.
    void setValueForKey(const std::string& key, const Value& value);

    // A UUID in lower-case text, made once and kept in Paths::dataDirectory()/identifierForVendor;
    // a missing or unreadable file gives a new one (a bad file is moved aside, not overwritten).
    std::string identifierForVendor();
    // The phone system version the app believes it runs on.
    std::string systemVersion() const { return "16.0"; }

private:
    Device();
    void reset(DeviceProfile profile);

    DeviceProfile profile_;
    UIDeviceOrientation orientation_ = UIDeviceOrientationPortrait;
    std::optional<std::string> identifierForVendor_;
};

}  // namespace kit
