#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace kit {

// The longest push message taken, as phones cap a notification's payload.
inline constexpr std::size_t maximumPushMessageBytes = 4096;
// The longest notification target taken back when one is opened: a push's payload with the title and
// body taken from it, and the fields around them.
inline constexpr std::size_t maximumNotificationTargetBytes = 4 * maximumPushMessageBytes;
// The deepest arrays and objects nest in a push or a target: far more than any payload has, and
// shallow enough for the recursive copies and writes a JSON value goes through, on any thread's stack.
inline constexpr int maximumPushDepth = 64;

// A push's or a target's JSON, once its text is shown to be within `maximumBytes` and maximumPushDepth
// (before the parser sees it); else why not.
Result<Value> parsePushJSON(std::string_view text, std::size_t maximumBytes);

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
