/*
 * Works out the captcha server's address from Info.plist or the running builtin site, afresh at
 * each call, and builds both endpoints on it.
 */
#include "verify/CaptchaServer.h"

#include "common/BuiltinSite.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/Log.h"

namespace captchaserver {
namespace {

constexpr const char* key = "TalvenorCaptchaServer";

}  // namespace

bool usesBuiltinSite()
{
    const auto configured = kit::InfoDictionary::main().string(key);
    return !configured || configured.value() == "builtin";
}

std::string base()
{
    if (!usesBuiltinSite()) {
        // value() is sure to hold here, since an absent key counts as builtin.
        std::string address = kit::InfoDictionary::main().string(key).value();
        while (address.ends_with('/'))
            address.pop_back();
        return address;
    }
    const auto site = BuiltinSite::installed();
    const std::string address = site ? site->address() : std::string();
    if (address.empty())
        kit::log::error("{} names the builtin site, which is not running; the captcha cannot load", key);
    return address;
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
