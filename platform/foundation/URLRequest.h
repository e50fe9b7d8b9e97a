#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/HTTPHeaderFields.h"
#include "platform/foundation/URL.h"

namespace kit {

// There is no local response cache in this layer. "Reload ignoring local cache data" therefore
// asks the servers on the way not to answer from theirs (Cache-Control: no-cache and
// Pragma: no-cache); every other policy simply loads.
enum URLRequestCachePolicy {
    NSURLRequestUseProtocolCachePolicy = 0,
    NSURLRequestReloadIgnoringLocalCacheData = 1,
    NSURLRequestReturnCacheDataElseLoad = 2,
    NSURLRequestReturnCacheDataDontLoad = 3,
};

// What to load and how: a plain value, built by the caller and copied into the data task that
// sends it.
struct URLRequest {
    explicit URLRequest(URL address) : url(std::move(address)) {}

    URL url;
    std::string method = "GET";
    HTTPHeaderFields headers;
    // Bytes, not text: may hold anything, NUL included.
    std::string body;
    URLRequestCachePolicy cachePolicy = NSURLRequestUseProtocolCachePolicy;
    // Seconds allowed for connecting, and for any stretch without a byte moving either way.
    double timeoutInterval = 60;
    // The longest answer body taken, in decoded bytes: none means the session's limit, 0 no limit. A
    // longer body, or a head announcing one, ends the task at once with NSURLErrorDataLengthExceedsMaximum.
    std::optional<std::size_t> maximumBodyBytes;

    void setValue(std::string value, std::string_view field) { headers.setValue(std::move(value), field); }
    void addValue(std::string_view value, std::string_view field) { headers.addValue(value, field); }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const
    {
        return headers.valueForHTTPHeaderField(field);
    }
};

}  // namespace kit
