#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/ui/Orientation.h"

class BaseViewController;

namespace kit {
class ViewController;
}

// What the two game containers and the pages' script objects share besides their base page: text
// helpers, the system's major version, turning the device, the placeholder a failed load puts up,
// leaving a page and opening another app.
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
// A page's weakUpThirdApp: the address with every "itmss" made "itms-apps", handed to another app (see
// HandOff.h; `userGesture` as the call came). `failed` runs when the argument is not text, forms no
// address, no app opens it or the launch failed — not when the member declined or the request was
// dropped. Main thread.
void openInAnotherApp(const kit::Value& address, bool userGesture, std::function<void()> failed);

}  // namespace gamepage
