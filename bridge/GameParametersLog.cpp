#include "bridge/GameParametersLog.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"

namespace {

constexpr std::string_view tokenKey = "memberToken";

// An address shows no user information, query values or fragment: they carry
// tokens too.
std::string loggableAddress(std::string_view text)
{
    if (auto address = kit::URL::parse(text))
        return address->forLog();
    const auto secret = text.find_first_of("?#@");
    return secret == std::string_view::npos ? std::string(text) : std::string(text.substr(0, secret)) + "…";
}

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
        else if (entry.is_string() && entry.get_ref<const std::string&>().find("://") != std::string::npos)
            entry = loggableAddress(entry.get<std::string>());
        else
            maskTokens(entry);
    }
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

bool isSchemeCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Every "scheme://…" in the text, up to a space, quote, backslash or JSON
// punctuation, as a log shows it.
std::string maskAddresses(std::string text)
{
    constexpr std::string_view addressEnds = " \t\r\n\"'\\,}]";
    for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at)) {
        std::size_t start = at;
        while (start > 0 && isSchemeCharacter(text[start - 1]))
            --start;
        const std::size_t end = std::min(text.find_first_of(addressEnds, at), text.size());
        const std::string shown = loggableAddress(std::string_view(text).substr(start, end - start));
        text.replace(start, end - start, shown);
        at = start + shown.size();
    }
    return text;
}

}  // namespace

std::string loggableGameParametersText(std::string_view unparsed)
{
    constexpr std::string_view separators = " \t\r\n:=\"'";
    constexpr std::string_view valueEnds = " \t\r\n,}]\"'";
    std::string text(unparsed);
    for (std::size_t at = text.find(tokenKey); at != std::string::npos; at = text.find(tokenKey, at)) {
        at += tokenKey.size();
        // Past the key's closing quote and whatever separates it from its value. A
        // value that opens with a quote ends at the next one (masking too much is
        // better than too little); any other ends at the first separator. An
        // escaped character never ends it.
        bool quoted = false;
        while (at < text.size() && separators.find(text[at]) != std::string_view::npos)
            quoted = isQuote(text[at++]);
        std::size_t end = at;
        while (end < text.size()
               && !(quoted ? isQuote(text[end]) : valueEnds.find(text[end]) != std::string_view::npos))
            end += text[end] == '\\' ? 2 : 1;
        end = std::min(end, text.size());
        const std::string masked = kit::log::masked(std::string_view(text).substr(at, end - at));
        text.replace(at, end - at, masked);
        at += masked.size();
    }
    return maskAddresses(std::move(text));
}

std::string loggableGameParameters(const kit::Value& parsed)
{
    kit::Value masked = parsed;
    maskTokens(masked);
    return masked.dump(-1, ' ', false, kit::Value::error_handler_t::replace);
}
