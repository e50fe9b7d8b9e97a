/*
 * Pairs each URL-loading error code with one fixed English sentence and packs both into a URLError
 * value. withCode is the way in: it asks the file-local sentenceFor for the text and copies it
 * into the result. There is no shared state, so calls may come from any thread and in any order.
 */
#include "platform/foundation/URLError.h"

namespace kit {
namespace {

// Each sentence is a string literal, so the returned pointer stays valid for the whole run and has
// no owner. The switch is over a plain long, so the compiler does not warn about a code without a
// case.
const char* sentenceFor(long code)
{
    switch (code) {
    case NSURLErrorCancelled: return "The request was cancelled.";
    case NSURLErrorBadURL: return "The URL is not valid.";
    case NSURLErrorTimedOut: return "The request timed out.";
    case NSURLErrorUnsupportedURL: return "The URL's scheme is not supported.";
    case NSURLErrorCannotFindHost: return "A server with the specified hostname could not be found.";
    case NSURLErrorCannotConnectToHost: return "Could not connect to the server.";
    case NSURLErrorNetworkConnectionLost: return "The network connection was lost.";
    case NSURLErrorDNSLookupFailed: return "The host name could not be looked up.";
    case NSURLErrorHTTPTooManyRedirects: return "There were too many HTTP redirects.";
    case NSURLErrorResourceUnavailable: return "The resource is unavailable.";
    case NSURLErrorNotConnectedToInternet: return "The Internet connection appears to be offline.";
    case NSURLErrorRedirectToNonExistentLocation: return "The server redirected to a location that does not exist.";
    case NSURLErrorBadServerResponse: return "The server returned a response that could not be understood.";
    case NSURLErrorUserCancelledAuthentication: return "The user cancelled authentication.";
    case NSURLErrorUserAuthenticationRequired: return "Authentication is required to reach this resource.";
    case NSURLErrorZeroByteResource: return "The resource is empty.";
    case NSURLErrorCannotDecodeRawData: return "The data could not be decoded.";
    case NSURLErrorCannotDecodeContentData: return "The content could not be decoded.";
    case NSURLErrorCannotParseResponse: return "The response could not be parsed.";
    case NSURLErrorDataLengthExceedsMaximum: return "The resource is larger than allowed.";
    case NSURLErrorSecureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case NSURLErrorServerCertificateHasBadDate: return "The certificate for this server has expired.";
    case NSURLErrorServerCertificateUntrusted: return "The certificate for this server is invalid.";
    case NSURLErrorServerCertificateHasUnknownRoot:
        return "The certificate for this server was signed by an unknown authority.";
    case NSURLErrorServerCertificateNotYetValid: return "The certificate for this server is not yet valid.";
    case NSURLErrorClientCertificateRejected: return "The server did not accept the client certificate.";
    case NSURLErrorClientCertificateRequired: return "The server requires a client certificate.";
    case NSURLErrorCannotLoadFromNetwork: return "The resource could not be loaded from the network.";
    // NSURLErrorUnknown and every number without a case above end here, so the result is never
    // null.
    default: return "An unknown error occurred.";
    }
}

}  // namespace

// The code is stored as given, even when it has no sentence of its own: -1001 gives "The request
// timed out.", while 42 keeps the code 42 beside the unknown-error sentence. The braces fill
// domain, code and description by position, so this line depends on the order of the fields in the
// struct.
URLError URLError::withCode(long code)
{
    return URLError{std::string(NSURLErrorDomain), code, sentenceFor(code)};
}

}  // namespace kit
