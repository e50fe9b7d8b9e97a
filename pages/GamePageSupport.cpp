/*
 * Gives the game pages their small stateless steps. openInAnotherApp rewrites the address through
 * replaceAll before it asks handoff about it, and putUpNetworkPlaceholder hands a made-up failure
 * result to the page's own checkResult. Nothing is kept between calls, so what a step needs comes
 * in as an argument or is read from the current device.
 */
#include "pages/GamePageSupport.h"

#include <cstdlib>

#include "common/HDResult.h"
#include "common/HttpResponseCode.h"
#include "pages/BaseViewController.h"
#include "pages/HandOff.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"

namespace gamepage {

bool startsWith(const std::string& text, std::string_view prefix)
{
    // compare cuts the range to the text's length, so a text shorter than the prefix is simply
    // unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty, or the loop would never end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

long systemMajorVersion()
{
    // strtol stops at the first character that is no digit: "10.3.1" gives 10.
    return std::strtol(kit::Device::currentDevice().systemVersion().c_str(), nullptr, 10);
}

void turnDevice(kit::UIDeviceOrientation orientation)
{
    auto& device = kit::Device::currentDevice();
    device.setValueForKey("orientation", kit::UIDeviceOrientationUnknown);
    device.setValueForKey("orientation", orientation);
}

void putUpNetworkPlaceholder(BaseViewController& page, const std::string& reason)
{
    auto result = HDResult::create({{"status", static_cast<long>(HttpResponseCodeConnectServerFail)}, {"msg", "网络异常"}});
    const bool answer = page.checkResult(result);
    kit::log::info("{} 加载失败原因：{}", answer ? "true" : "false", reason);
}

void leavePage(const std::weak_ptr<kit::ViewController>& weakPage)
{
    auto page = weakPage.lock();
    if (!page)
        return;
    auto navigation = page->navigationController();
    // Popping while another page is on top would take that page away instead of this one.
    if (navigation && navigation->topViewController() == page)
        navigation->popViewController(true);
    else
        page->dismissViewController(false);
}

void openInAnotherApp(const kit::Value& address, bool userGesture, std::function<void()> failed)
{
    if (!address.is_string()) {
        kit::log::warn("weakUpThirdApp: expected an address as text, got {}", address.type_name());
        failed();
        return;
    }
    const auto other = kit::URL::parse(replaceAll(address.get<std::string>(), "itmss", "itms-apps"));
    if (!other || !handoff::canOpen(*other)) {
        failed();
        return;
    }
    handoff::openInAnotherApp(*other, userGesture, [failed = std::move(failed)](handoff::Outcome outcome) {
        if (outcome == handoff::Outcome::notOpened)
            failed();
    });
}

}  // namespace gamepage
