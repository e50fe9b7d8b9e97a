/*
 * Reads a status and a message out of loosely typed JSON and fills an HDResult with them. create
 * is lenient throughout: JSON that is no object, or lacks a key, still yields a result, and the
 * whole JSON is kept as the response either way.
 */
#include "common/HDResult.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace {

// The decimal number at the start of a text, after any blanks; 0 when there is none. Saturates
// instead of overflowing.
std::int64_t leadingInteger(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    std::int64_t magnitude = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const int digit = text[at] - '0';
        // Tests before multiplying, since signed overflow is undefined. After 922337203685477580 a
        // further 7 still fits and gives the largest value; a further 8 saturates.
        if (magnitude > (most - digit) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min() : most;
        magnitude = magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

std::int64_t integerOf(const kit::Value& entry)
{
    // An unsigned value above the signed maximum is capped there, because the cast would otherwise
    // turn it negative.
    if (entry.is_number_integer())
        return entry.is_number_unsigned()
            ? static_cast<std::int64_t>(std::min<std::uint64_t>(entry.get<std::uint64_t>(),
                                                                std::numeric_limits<std::int64_t>::max()))
            : entry.get<std::int64_t>();
    if (entry.is_number_float()) {
        const double number = entry.get<double>();
        constexpr double limit = 9.2e18;
        return static_cast<std::int64_t>(std::clamp(std::trunc(number), -limit, limit));
    }
    if (entry.is_boolean())
        return entry.get<bool>() ? 1 : 0;
    if (entry.is_string())
        return leadingInteger(entry.get<std::string>());
    // Null, arrays and objects count as 0.
    return 0;
}

std::string textOf(const kit::Value& entry)
{
    if (entry.is_string())
        return entry.get<std::string>();
    if (entry.is_boolean())
        return entry.get<bool>() ? "true" : "false";
    if (entry.is_number())
        return entry.dump();
    return {};
}

}  // namespace

std::shared_ptr<HDResult> HDResult::create(const kit::Value& json)
{
    std::shared_ptr<HDResult> result(new HDResult);
    result->noResult_ = false;
    result->response_ = json;

    // Static, because the lambda hands out a reference that must outlive its call.
    static const kit::Value absent;
    const auto entry = [&json](const char* key) -> const kit::Value& {
        if (!json.is_object())
            return absent;
        const auto found = json.find(key);
        return found == json.end() ? absent : *found;
    };

    // A missing status reads as 0 and so gives HttpResponseCodeFail; "5" gives
    // HttpResponseCodeSessionTimeOut, and 404, which matches no case, gives
    // HttpResponseCodeUnkonwError.
    result->errorCode_ = httpResponseCodeFromRawValue(integerOf(entry("status"))).value_or(HttpResponseCodeUnkonwError);
    // An empty or missing message leaves message_ unset.
    if (std::string message = textOf(entry("msg")); !message.empty())
        result->message_ = std::move(message);
    return result;
}
