#include "platform/gtk/WebKitConversions.h"

#include <webkit/webkit.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/foundation/Unique.h"

namespace kit::gtk {
namespace {

// The phone's code for a file: address whose file is missing; kit's list stops short of it.
constexpr long NSURLErrorFileDoesNotExist = -1100;

bool inDomain(const GError* error, GQuark domain)
{
    return error->domain == domain;
}

// A GError's code has meaning just within its domain, so the domain is tested before the code is
// read. Cancelling can arrive from WebKit or from GIO, and both give NSURLErrorCancelled, so
// callers need not know which layer stopped the load.
long networkCode(const GError* error)
{
    if (inDomain(error, WEBKIT_NETWORK_ERROR)) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED: return NSURLErrorCancelled;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return NSURLErrorUnsupportedURL;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return NSURLErrorFileDoesNotExist;
        case WEBKIT_NETWORK_ERROR_TRANSPORT: return NSURLErrorNetworkConnectionLost;
        default: return NSURLErrorUnknown;
        }
    }
    if (inDomain(error, G_IO_ERROR)) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED: return NSURLErrorCancelled;
        case G_IO_ERROR_CONNECTION_REFUSED: return NSURLErrorCannotConnectToHost;
        case G_IO_ERROR_HOST_NOT_FOUND: return NSURLErrorCannotFindHost;
        case G_IO_ERROR_HOST_UNREACHABLE: return NSURLErrorCannotConnectToHost;
        case G_IO_ERROR_NETWORK_UNREACHABLE: return NSURLErrorNotConnectedToInternet;
        case G_IO_ERROR_TIMED_OUT: return NSURLErrorTimedOut;
        case G_IO_ERROR_BROKEN_PIPE: return NSURLErrorNetworkConnectionLost;  // also "connection closed"
        case G_IO_ERROR_NOT_FOUND: return NSURLErrorFileDoesNotExist;
        case G_IO_ERROR_PROXY_FAILED:
        case G_IO_ERROR_PROXY_NOT_ALLOWED: return NSURLErrorCannotConnectToHost;
        default: return NSURLErrorUnknown;
        }
    }
    // The resolver says "not found" for a name that does not exist and "temporary failure" when no
    // server answered; either way the host could not be found.
    if (inDomain(error, G_RESOLVER_ERROR))
        return NSURLErrorCannotFindHost;
    // Every TLS failure is the certificate's as far as the pages are concerned (see the engine's
    // certificate handling).
    if (inDomain(error, G_TLS_ERROR))
        return NSURLErrorServerCertificateUntrusted;
    if (inDomain(error, SOUP_SESSION_ERROR)) {
        switch (error->code) {
        case SOUP_SESSION_ERROR_PARSING:
        case SOUP_SESSION_ERROR_ENCODING: return NSURLErrorCannotParseResponse;
        case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS: return NSURLErrorHTTPTooManyRedirects;
        case SOUP_SESSION_ERROR_TOO_MANY_RESTARTS: return NSURLErrorHTTPTooManyRedirects;
        case SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION:
        case SOUP_SESSION_ERROR_REDIRECT_BAD_URI: return NSURLErrorRedirectToNonExistentLocation;
        case SOUP_SESSION_ERROR_MESSAGE_ALREADY_IN_QUEUE: return NSURLErrorUnknown;
        default: return NSURLErrorBadServerResponse;
        }
    }
    return NSURLErrorUnknown;
}

// The percent sign counts as allowed so that escapes already in the text are not encoded twice:
// "%20" stays "%20" and does not become "%2520". Taking an unsigned char matters, as std::isalnum
// is undefined for negative values other than EOF.
bool allowedInAddress(unsigned char c)
{
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    return std::isalnum(c) || allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

UIWebViewNavigationType navigationType(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return UIWebViewNavigationTypeLinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return UIWebViewNavigationTypeFormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return UIWebViewNavigationTypeBackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return UIWebViewNavigationTypeReload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return UIWebViewNavigationTypeFormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER: return UIWebViewNavigationTypeOther;
    }
    // Reached for a value the enumeration did not name when this was built; the switch has no
    // default, so compilers can warn of an unhandled one.
    return UIWebViewNavigationTypeOther;
}

}  // namespace

// Policy and media errors are picked out first because they keep WebKitErrorDomain; the rest go
// through networkCode, which would give them NSURLErrorUnknown. A policy error with the general
// code FAILED is reported as an interrupted load.
URLError urlErrorFromWebKit(const GError* error)
{
    if (!error)
        return URLError::withCode(NSURLErrorUnknown);
    const std::string description = error->message ? error->message : "";
    if (inDomain(error, WEBKIT_POLICY_ERROR)) {
        // The engine's own failures keep WebKit's codes, which are the phone's: 100 cannot show the
        // type, 101 cannot show the address, 102 interrupted by a policy change, 103 restricted port.
        const long code = error->code == WEBKIT_POLICY_ERROR_FAILED ? WebKitErrorFrameLoadInterruptedByPolicyChange
                                                                    : error->code;
        return URLError{std::string(WebKitErrorDomain), code, description};
    }
    // A media file the engine plays itself: the phone's "plug-in handled load", which pages ignore.
    if (inDomain(error, WEBKIT_MEDIA_ERROR))
        return URLError{std::string(WebKitErrorDomain), error->code, description};
    // The text that withCode supplies stays when the engine gave no message.
    URLError mapped = URLError::withCode(networkCode(error));
    if (!description.empty())
        mapped.description = description;
    return mapped;
}

// The text is tried as it stands, and encoded only if that fails, so an address that parses is not
// altered. Encoding works byte by byte: "data:text/html,<p>" becomes "data:text/html,%3Cp%3E", and
// a two-byte UTF-8 letter becomes two escapes.
std::optional<URL> urlFromEngine(const char* text)
{
    if (!text || !*text)
        return std::nullopt;
    if (auto url = URL::parse(text))
        return url;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // With a signed char, a byte above 0x7F would shift to a negative index into hex.
    for (const unsigned char c : std::string_view(text)) {
        if (allowedInAddress(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        }
    }
    return URL::parse(encoded);
}

// Unreadable text is replaced by a fixed phrase instead of being quoted, so its contents stay out
// of the log.
std::string addressForLog(const char* text)
{
    const auto url = urlFromEngine(text);
    return url ? url->forLog() : "an address that cannot be read";
}

// A missing request or an unreadable address gives about:blank, so the result holds a URL either
// way; the method and headers are still copied when there is a request.
WebNavigationAction navigationActionFrom(WebKitNavigationAction* action, bool newWindow)
{
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto url = urlFromEngine(uri);
    WebNavigationAction made(URLRequest(url ? *url : *URL::parse("about:blank")));
    if (request) {
        if (const char* method = webkit_uri_request_get_http_method(request))
            made.request.method = method;
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
            SoupMessageHeadersIter iter;
            soup_message_headers_iter_init(&iter, headers);
            const char* name = nullptr;
            const char* value = nullptr;
            // The iterator gives a repeated field once for each occurrence, hence adding instead
            // of setting.
            while (soup_message_headers_iter_next(&iter, &name, &value))
                made.request.addValue(value, name);
        }
    }
    made.navigationType = navigationType(webkit_navigation_action_get_navigation_type(action));
    // WebKitGTK does not say whether a navigation is the main frame's; a new window has no frame at all.
    made.targetsMainFrame = !newWindow;
    made.hasTargetFrame = !newWindow;
    return made;
}

// No text can be longer than the largest size_t, so the limit is never hit here and the fallback
// just unwraps the optional.
Value valueFrom(JSCValue* value)
{
    return valueFrom(value, std::numeric_limits<std::size_t>::max()).value_or(Value());
}

// None means too long and nothing else: null, undefined, a value that cannot be serialised and a
// failed parse all give an empty Value. The limit counts UTF-8 bytes including JSON's punctuation,
// so the string "é" takes 4, and a text of exactly maximumBytes passes.
std::optional<Value> valueFrom(JSCValue* value, std::size_t maximumBytes)
{
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value))
        return Value();
    const Unique<char, g_free> json(jsc_value_to_json(value, 0));
    if (!json)
        return Value();
    // Measured before parsing, so an oversized text is not built into a Value as well.
    if (std::strlen(json.get()) > maximumBytes)
        return std::nullopt;
    auto parsed = parseJSON(json.get());
    return parsed ? std::move(parsed).value() : Value();
}

// A second slash with no space since the first marks a run-on. In
// "Safari/605.1.15Browser_Type/Android_APP" the second slash walks back over "Browser_Type", stops
// at the digit 5 and inserts the space there. Slashes and spaces inside comments are ignored.
std::string separateRunOnProducts(const std::string& userAgent)
{
    const auto isNameCharacter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '-'; };
    std::string separated;
    int commentDepth = 0;
    // An index into separated, not userAgent; the two drift apart with each space inserted.
    size_t productStart = 0;
    bool versionStarted = false;
    for (char c : userAgent) {
        if (c == '(')
            ++commentDepth;
        else if (c == ')' && commentDepth > 0)
            --commentDepth;
        if (commentDepth == 0 && c == ' ') {
            versionStarted = false;
            // The space itself is appended further down, so the next product begins one past the
            // current end.
            productStart = separated.size() + 1;
        } else if (commentDepth == 0 && c == '/') {
            if (versionStarted) {
                size_t nameStart = separated.size();
                while (nameStart > productStart && isNameCharacter(separated[nameStart - 1]))
                    --nameStart;
                if (nameStart > productStart) {
                    separated.insert(nameStart, " ");
                    productStart = nameStart + 1;
                }
            }
            versionStarted = true;
        }
        // Appended last, so that the walk back above starts at the name's last letter and not at
        // its slash.
        separated.push_back(c);
    }
    const auto first = separated.find_first_not_of(" \t");
    // Empty or blank text has to leave here, since substr throws when the start is npos.
    if (first == std::string::npos)
        return "";
    return separated.substr(first, separated.find_last_not_of(" \t") - first + 1);
}

}  // namespace kit::gtk
