/*
 * Follows one load through libcurl's callbacks and turns libcurl's results into URL error codes.
 * libcurl hands each callback the Transfer as its context; they gather the response head and body
 * there and stamp lastActivity when data arrives or moves. A callback that stops a transfer first
 * sets bodyTooLong or leftUncheckedHost, because libcurl's result code alone would not tell the
 * cause. The callbacks take no lock, so they rely on running on the engine's worker thread.
 */
#include "platform/foundation/URLSessionTransfer.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLError.h"

namespace kit {
namespace urltransfer {

// Results without a case here end up as NSURLErrorUnknown. That includes the codes libcurl reports
// when a callback stops it, so the transfer's flags are what tells those causes apart.
long urlErrorCode(CURLcode result)
{
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL: return NSURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT: return NSURLErrorBadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return NSURLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT: return NSURLErrorTimedOut;
    case CURLE_TOO_MANY_REDIRECTS: return NSURLErrorHTTPTooManyRedirects;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return NSURLErrorNetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return NSURLErrorBadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING: return NSURLErrorCannotDecodeContentData;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR: return NSURLErrorServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED: return NSURLErrorSecureConnectionFailed;
    default: return NSURLErrorUnknown;
    }
}

bool isToken(std::string_view text)
{
    static constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || marks.find(c) != std::string_view::npos;
    });
}

bool isFieldValue(std::string_view text)
{
    // The explicit length 3 keeps the NUL in the search set; a view built from the bare literal
    // would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string printable(std::string_view text)
{
    std::string shown(text.substr(0, 64));
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    }
    return shown;
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string lowercased(std::string_view text)
{
    std::string lower(text);
    // Takes unsigned char because std::tolower is undefined for negative values, which bytes from
    // 0x80 up are where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool isCertificateFailure(CURLcode result)
{
    return result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_PINNEDPUBKEYNOTMATCH ||
           result == CURLE_SSL_INVALIDCERTSTATUS || result == CURLE_SSL_ISSUER_ERROR;
}

}  // namespace urltransfer

namespace {

using urltransfer::Clock;
using urltransfer::lowercased;

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    // For " gzip\r\n" the kept text runs from index 1 to 4, so 4 - 1 + 1 = 4 characters. The
    // result points into the caller's text.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The status code of a status line ("HTTP/1.1 200 OK"); 0 when there is none.
long statusOf(std::string_view line)
{
    const auto space = line.find(' ');
    if (space == std::string_view::npos)
        return 0;
    long status = 0;
    const char* first = line.data() + space + 1;
    // Parsing stops at the first non-digit, so "200 OK" gives 200; without digits after the space,
    // status stays 0.
    std::from_chars(first, line.data() + line.size(), status);
    return status;
}

}  // namespace

size_t URLSessionEngine::Transfer::onBody(char* bytes, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    // A limit of 0 means no limit. The subtraction cannot wrap, since data never grows past the
    // limit: with a limit of 100 and 90 bytes held, a chunk of 16 exceeds the 10 left and is
    // dropped whole.
    if (transfer.maximumBodyBytes && size * count > transfer.maximumBodyBytes - transfer.data.size()) {
        transfer.bodyTooLong = true;
        return 0;  // ends the transfer at once
    }
    transfer.data.append(bytes, size * count);
    transfer.lastActivity = Clock::now();
    return size * count;
}

size_t URLSessionEngine::Transfer::onHeader(char* bytes, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    transfer.lastActivity = Clock::now();
    const std::string_view line(bytes, size * count);
    if (line.starts_with("HTTP/")) {
        transfer.headers = {};
        transfer.headStatus = statusOf(line);
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        transfer.headers.addValue(trimmed(line.substr(colon + 1)), trimmed(line.substr(0, colon)));
    } else if (trimmed(line).empty() && transfer.announcesTooLongABody()) {
        // This blank line ends the head, so the status and all its fields are known by now.
        transfer.bodyTooLong = true;
        return 0;  // ends the transfer before its body
    }
    return size * count;
}

bool URLSessionEngine::Transfer::announcesTooLongABody() const
{
    // Status 0, an unreadable status line, is passed over here too. onBody still applies the limit
    // to whatever this check lets through.
    if (!maximumBodyBytes || !expectsBody || headStatus < 200 || (headStatus >= 300 && headStatus < 400))
        return false;
    const auto encoding = headers.valueForHTTPHeaderField("Content-Encoding");
    if (encoding && !encoding->empty() && *encoding != "identity")
        return false;  // the limit counts decoded bytes; these are counted as they arrive
    const auto length = headers.valueForHTTPHeaderField("Content-Length");
    if (!length)
        return false;
    std::uint64_t announced = 0;
    const auto [end, problem] = std::from_chars(length->data(), length->data() + length->size(), announced);
    // The whole field must be a number: with a limit of 100, "120" is refused here, while "120
    // bytes" or a value beyond 64 bits is left to the count in onBody.
    return problem == std::errc() && end == length->data() + length->size() && announced > maximumBodyBytes;
}

int URLSessionEngine::Transfer::onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto& transfer = *static_cast<Transfer*>(context);
    // libcurl also calls this while nothing moves, so only a changed total counts as activity;
    // otherwise a stalled transfer would keep looking alive.
    if (downloaded + uploaded != transfer.bytesMoved) {
        transfer.bytesMoved = downloaded + uploaded;
        transfer.lastActivity = Clock::now();
    }
    return 0;
}

int URLSessionEngine::Transfer::onConnected(void* context, char*, char*, int, int)
{
    auto& transfer = *static_cast<Transfer*>(context);
    if (!transfer.uncheckedHosts)
        return CURL_PREREQFUNC_OK;
    char* effective = nullptr;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
    const auto address = effective ? URL::parse(effective) : std::nullopt;
    // Without https there is no certificate to check, and a listed host may go unchecked. Any
    // other https host is stopped, and so is an address that cannot be parsed. The set holds
    // lowercase names, hence lowercased.
    if (address && (address->scheme() != "https" || transfer.uncheckedHosts->count(lowercased(address->host()))))
        return CURL_PREREQFUNC_OK;
    log::warn("URLSession: task {} was sent on from a development host to {}, whose certificate was not checked; "
              "stopped before the request (error {})",
              transfer.task->taskIdentifier(), address ? address->forLog() : std::string("an address"),
              NSURLErrorSecureConnectionFailed);
    transfer.leftUncheckedHost = true;
    return CURL_PREREQFUNC_ABORT;
}

}  // namespace kit
