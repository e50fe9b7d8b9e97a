#include "bridge/GameParametersLog.h"

#include "platform/foundation/Log.h"

namespace {

constexpr std::string_view tokenKey = "memberToken";

void maskTokens(kit::Value& value)
{
    if (value.is_array()) {
        for (auto& element : value)
            maskTokens(element);
        return;
    }
    if (!value.is_object())
        return;
    for (auto& [key, entry] : value.items()) {
        if (key == tokenKey && !entry.is_structured())
            entry = kit::log::masked(entry.is_string() ? entry.get<std::string>() : entry.dump());
        else
            maskTokens(entry);
    }
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

}  // namespace

std::string loggableGameParametersText(std::string_view unparsed)
{
    constexpr std::string_view separators = " \t\r\n:=\"'";
    constexpr std::string_view valueEnds = " \t\r\n,}]\"'";
    std::string text(unparsed);
    for (std::size_t at = text.find(tokenKey); at != std::string::npos; at = text.find(tokenKey, at)) {
        at += tokenKey.size();
        // Past the key's closing quote and whatever separates it from its value. A value that opens
        // with a quote ends at the next one (masking too much is better than too little); any other
        // ends at the first separator. An escaped character never ends it.
        bool quoted = false;
        while (at < text.size() && separators.find(text[at]) != std::string_view::npos)
            quoted = isQuote(text[at++]);
        std::size_t end = at;
        while (end < text.size() && !(quoted ? isQuote(text[end]) : valueEnds.find(text[end]) != std::string_view::npos))
            end += text[end] == '\\' ? 2 : 1;
        end = std::min(end, text.size());
        const std::string masked = kit::log::masked(std::string_view(text).substr(at, end - at));
        text.replace(at, end - at, masked);
        at += masked.size();
    }
    return text;
}

std::string loggableGameParameters(const kit::Value& parsed)
{
    kit::Value masked = parsed;
    maskTokens(masked);
    return masked.dump(-1, ' ', false, kit::Value::error_handler_t::replace);
}
