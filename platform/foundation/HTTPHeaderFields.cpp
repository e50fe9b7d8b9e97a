/*
 * Keeps header fields in a vector searched from the front. Setting, adding, removing and reading
 * all go through find(), and a field is appended only when find() has no match, so a name occurs
 * at most once.
 */
#include "platform/foundation/HTTPHeaderFields.h"

#include <glib.h>

#include <algorithm>

namespace kit {

bool HTTPHeaderFields::sameName(std::string_view a, std::string_view b)
{
    // The GLib function folds only ASCII letters, whatever the locale; other bytes must match
    // exactly.
    const auto sameLetter = [](char x, char y) { return g_ascii_tolower(x) == g_ascii_tolower(y); };
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameLetter);
}

std::vector<HTTPHeaderFields::Field>::iterator HTTPHeaderFields::find(std::string_view field)
{
    return std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return sameName(f.first, field); });
}

std::vector<HTTPHeaderFields::Field>::const_iterator HTTPHeaderFields::find(std::string_view field) const
{
    return std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return sameName(f.first, field); });
}

void HTTPHeaderFields::setValue(std::string value, std::string_view field)
{
    if (auto existing = find(field); existing != fields_.end())
        existing->second = std::move(value);
    else
        fields_.emplace_back(std::string(field), std::move(value));
}

void HTTPHeaderFields::addValue(std::string_view value, std::string_view field)
{
    auto existing = find(field);
    if (existing == fields_.end()) {
        fields_.emplace_back(std::string(field), std::string(value));
        return;
    }
    // "text/html" with "application/json" added becomes "text/html, application/json".
    existing->second.append(", ").append(value);
}

void HTTPHeaderFields::removeValue(std::string_view field)
{
    if (auto existing = find(field); existing != fields_.end())
        fields_.erase(existing);
}

std::optional<std::string> HTTPHeaderFields::valueForHTTPHeaderField(std::string_view field) const
{
    // A field that is present with an empty value gives an empty string, not none.
    if (auto existing = find(field); existing != fields_.end())
        return existing->second;
    return std::nullopt;
}

}  // namespace kit
