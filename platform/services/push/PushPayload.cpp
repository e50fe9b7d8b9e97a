#include "platform/services/push/PushPayload.h"

#include <fmt/format.h>

namespace kit {

PushMessage PushMessage::classify(std::string_view bytes)
{
    if (bytes.size() > maximumPushMessageBytes)
        return {Kind::unusable, Value(), fmt::format("{} bytes, over the limit of {}", bytes.size(), maximumPushMessageBytes)};
    auto parsed = parseJSON(bytes);
    if (!parsed)
        return {Kind::unusable, Value(), "not JSON: " + parsed.error()};
    if (!parsed.value().is_object())
        return {Kind::unusable, Value(), fmt::format("JSON {}, not an object", parsed.value().type_name())};
    Value payload = std::move(parsed.value());
    const auto aps = payload.find("aps");
    const bool notification = aps != payload.end() && aps->is_object() && aps->contains("alert");
    return {notification ? Kind::remoteNotification : Kind::customMessage, std::move(payload), {}};
}

NotificationTexts NotificationTexts::of(const Value& payload, const std::string& fallbackTitle)
{
    NotificationTexts texts{fallbackTitle, {}};
    if (!payload.is_object() || !payload.contains("aps") || !payload["aps"].is_object())
        return texts;
    const Value& alert = payload["aps"].value("alert", Value());
    if (alert.is_string()) {
        texts.body = alert.get<std::string>();
    } else if (alert.is_object()) {
        if (alert.contains("title") && alert["title"].is_string() && !alert["title"].get<std::string>().empty())
            texts.title = alert["title"].get<std::string>();
        if (alert.contains("body") && alert["body"].is_string())
            texts.body = alert["body"].get<std::string>();
    }
    return texts;
}

}  // namespace kit
