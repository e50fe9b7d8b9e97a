#include "platform/services/push/PushPayload.h"

#include <algorithm>

#include <fmt/format.h>

namespace kit {
namespace {

// How deep the text's arrays and objects nest, counted without parsing it; brackets in strings do not
// count.
int nestingDepth(std::string_view text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            inString = escaped || c != '"';
            escaped = !escaped && c == '\\';
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

Result<Value> parsePushJSON(std::string_view text, std::size_t maximumBytes)
{
    if (text.size() > maximumBytes)
        return Result<Value>::failure(fmt::format("{} bytes, over the limit of {}", text.size(), maximumBytes));
    if (nestingDepth(text) > maximumPushDepth)
        return Result<Value>::failure(fmt::format("nested deeper than {} levels", maximumPushDepth));
    auto parsed = parseJSON(text);
    if (!parsed)
        return Result<Value>::failure("not JSON: " + parsed.error());
    return parsed;
}

PushMessage PushMessage::classify(std::string_view bytes)
{
    auto parsed = parsePushJSON(bytes, maximumPushMessageBytes);
    if (!parsed)
        return {Kind::unusable, Value(), parsed.error()};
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
