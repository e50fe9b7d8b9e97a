#include "verify/CaptchaServer.h"

#include "demo/DemoSite.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/Log.h"

namespace captchaserver {
namespace {

constexpr const char* key = "TalvenorCaptchaServer";

}  // namespace

bool usesDemoSite()
{
    const auto configured = kit::InfoDictionary::main().string(key);
    return !configured || configured.value() == "builtin";
}

std::string base()
{
    if (!usesDemoSite()) {
        std::string address = kit::InfoDictionary::main().string(key).value();
        while (address.ends_with('/'))
            address.pop_back();
        return address;
    }
    if (!DemoSite::shared().isRunning())
        kit::log::error("{} names the demo site, which is not running; the captcha cannot load", key);
    return DemoSite::shared().address();
}

std::string registerEndpoint()
{
    return base() + "/demo/gt/register-slide";
}

std::string validateEndpoint()
{
    return base() + "/demo/gt/validate-slide";
}

}  // namespace captchaserver
