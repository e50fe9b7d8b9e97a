#pragma once

#include <string>

#include "platform/foundation/Value.h"

namespace kit {

// One local notification: what LocalNotifications schedules and hands to its observer.
struct LocalNotification {
    std::string identifier;
    std::string title;
    std::string body;
    Value userInfo = Value::object();
};

}  // namespace kit
