#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Orientation.h"

class BaseViewController;

namespace kit {
class ViewController;
}

// What the two game containers share besides their base page: text helpers, the system's major
// version, turning the device, and the placeholder a failed load puts up.
namespace gamepage {

bool startsWith(const std::string& text, std::string_view prefix);
std::string replaceAll(std::string text, std::string_view from, std::string_view to);
// The major number of the system version; 0 when it does not start with one.
long systemMajorVersion();
// Through "undetermined" first, so the turn is seen even when the device already reads `orientation`.
void turnDevice(kit::UIDeviceOrientation orientation);
// The network placeholder over the page's content view, from the "网络异常" result, and the log line
// with checkResult's answer and the reason.
void putUpNetworkPlaceholder(BaseViewController& page, const std::string& reason);
// Pops the page, animated, when it is the top of its navigation stack; otherwise dismisses it, not
// animated. Nothing when the page has gone. Main thread; callers pass it to the main queue.
void leavePage(const std::weak_ptr<kit::ViewController>& page);

}  // namespace gamepage
