#pragma once

#include <string>

#include "platform/foundation/Value.h"

// The page methods a legacy game page's "AppInvokeModel" offers its scripts, in their declared order.
// Those that answer do so on the page script's thread; the others return at once.
class PageScriptDelegate {
public:
    virtual ~PageScriptDelegate() = default;

    virtual std::string getDeviceType() = 0;
    virtual std::string getMemberToken() = 0;
    virtual void popToUp() = 0;
    virtual void resetToLogin() = 0;
    virtual void resetToAccount() = 0;
    virtual void popToHome() = 0;
    virtual void pushToService() = 0;
    virtual void weakUpThirdApp(const kit::Value& address) = 0;
};
