#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace kit {

// The longest push message taken, as phones cap a notification's payload.
inline constexpr std::size_t maximumPushMessageBytes = 4096;

// What a push message's bytes are: a remote notification (a JSON object whose "aps" holds an
// "alert"; the whole object is its payload), a custom message (any other JSON object), or nothing
// usable (with why, for the log).
struct PushMessage {
    enum class Kind { remoteNotification, customMessage, unusable };
    Kind kind = Kind::unusable;
    Value payload;
    std::string reason;

    static PushMessage classify(std::string_view bytes);
};

// The texts a notification shows: "aps.alert" as the body when it is text, or its "title" and
// "body" when it is an object; the title falls back on `fallbackTitle`.
struct NotificationTexts {
    std::string title;
    std::string body;

    static NotificationTexts of(const Value& payload, const std::string& fallbackTitle);
};

}  // namespace kit
