#pragma once

#include <string>
#include <string_view>

namespace kit {

// The URL-loading error codes, with the phone platform's names and values, so code written against
// them reads the same here. URLSession maps libcurl's results onto these.
inline constexpr std::string_view NSURLErrorDomain = "NSURLErrorDomain";

inline constexpr long NSURLErrorUnknown = -1;
inline constexpr long NSURLErrorCancelled = -999;
inline constexpr long NSURLErrorBadURL = -1000;
inline constexpr long NSURLErrorTimedOut = -1001;
inline constexpr long NSURLErrorUnsupportedURL = -1002;
inline constexpr long NSURLErrorCannotFindHost = -1003;
inline constexpr long NSURLErrorCannotConnectToHost = -1004;
inline constexpr long NSURLErrorNetworkConnectionLost = -1005;
inline constexpr long NSURLErrorDNSLookupFailed = -1006;
inline constexpr long NSURLErrorHTTPTooManyRedirects = -1007;
inline constexpr long NSURLErrorResourceUnavailable = -1008;
inline constexpr long NSURLErrorNotConnectedToInternet = -1009;
inline constexpr long NSURLErrorRedirectToNonExistentLocation = -1010;
inline constexpr long NSURLErrorBadServerResponse = -1011;
inline constexpr long NSURLErrorUserCancelledAuthentication = -1012;
inline constexpr long NSURLErrorUserAuthenticationRequired = -1013;
inline constexpr long NSURLErrorZeroByteResource = -1014;
inline constexpr long NSURLErrorCannotDecodeRawData = -1015;
inline constexpr long NSURLErrorCannotDecodeContentData = -1016;
inline constexpr long NSURLErrorCannotParseResponse = -1017;
inline constexpr long NSURLErrorDataLengthExceedsMaximum = -1103;
inline constexpr long NSURLErrorSecureConnectionFailed = -1200;
inline constexpr long NSURLErrorServerCertificateHasBadDate = -1201;
inline constexpr long NSURLErrorServerCertificateUntrusted = -1202;
inline constexpr long NSURLErrorServerCertificateHasUnknownRoot = -1203;
inline constexpr long NSURLErrorServerCertificateNotYetValid = -1204;
inline constexpr long NSURLErrorClientCertificateRejected = -1205;
inline constexpr long NSURLErrorClientCertificateRequired = -1206;
inline constexpr long NSURLErrorCannotLoadFromNetwork = -2000;

// Why a URL load failed: a code from the list above in NSURLErrorDomain, and a sentence a person
// can read. A plain value, copied freely between threads.
struct URLError {
    std::string domain;
    long code = NSURLErrorUnknown;
    std::string description;

    // An error in NSURLErrorDomain with the usual sentence for the code.
    static URLError withCode(long code);
};

}  // namespace kit
