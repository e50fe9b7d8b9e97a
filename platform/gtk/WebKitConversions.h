#pragma once

#include <optional>

#include "platform/web/WebTypes.h"

typedef struct _GError GError;
typedef struct _WebKitNavigationAction WebKitNavigationAction;
typedef struct _JSCValue JSCValue;

namespace kit::gtk {

// WebKit's failure of a load as the phone's error: NSURLErrorDomain codes for network failures
// (cancelled -999, refused -1004, host not found -1003, timed out -1001, certificate -1202, …) and
// WebKitErrorDomain for the engine's own policy failures (102 for a load a refused navigation
// interrupted). The description is WebKit's own sentence.
URLError urlErrorFromWebKit(const GError* error);

// An address the engine gives (a page's, a request's) as kit's URL. WebKit's addresses are already
// encoded, but some schemes (data:, javascript:) keep characters RFC 3986 does not allow; those are
// percent-encoded first. None only for text that cannot form an address at all.
std::optional<URL> urlFromEngine(const char* text);
// Such an address as a log line may show it (URL::forLog), since queries carry tokens.
std::string addressForLog(const char* text);

// The request, all of its header fields, the kind of navigation, and whether it targets a frame.
WebNavigationAction navigationActionFrom(WebKitNavigationAction* action, bool newWindow);

// A script's value as JSON: undefined and what JSON cannot hold become null.
Value valueFrom(JSCValue* value);
// The same for a value a page sent: none when its JSON text is longer than `maximumBytes`, so its
// size costs no more than one copy.
std::optional<Value> valueFrom(JSCValue* value, std::size_t maximumBytes);

// WebKit takes a user agent only as products and comments ("Name/Version (comment)"). A product run on
// into the next, as in "Safari/605.1.15Browser_Type/Android_APP", gets a space before the second
// product's name, and spaces at either end go (a page's user agent with the marker taken out ends in
// one); a user agent WebKit takes already comes back unchanged.
std::string separateRunOnProducts(const std::string& userAgent);

}  // namespace kit::gtk
