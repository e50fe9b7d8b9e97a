#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/HTTPHeaderFields.h"
#include "platform/foundation/URL.h"

namespace kit {

// The head of an HTTP response: where the request ended up after redirects, the status, and the
// header fields of that last response. A plain value; any status, 500 included, is a response.
struct HTTPURLResponse {
    HTTPURLResponse(URL finalURL, long status, HTTPHeaderFields fields)
        : url(std::move(finalURL))
        , statusCode(status)
        , allHeaderFields(std::move(fields))
    {
    }

    URL url;
    long statusCode;
    HTTPHeaderFields allHeaderFields;

    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const
    {
        return allHeaderFields.valueForHTTPHeaderField(field);
    }
};

}  // namespace kit
