#pragma once

// libcurl's side of one load of the URL session engine: the transfer each task becomes and what the
// engine and the transfers share. Private to URLSessionEngine.cpp and URLSessionTransfer.cpp.

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/HTTPHeaderFields.h"
#include "platform/foundation/URLSessionDataTask.h"
#include "platform/foundation/URLSessionEngine.h"
#include "platform/foundation/Unique.h"

namespace kit {
namespace urltransfer {

using Clock = std::chrono::steady_clock;

// The URL error code a libcurl result stands for.
long urlErrorCode(CURLcode result);
// Whether libcurl refused the peer's certificate.
bool isCertificateFailure(CURLcode result);
// RFC 9110 token characters: what a method or a header name may be made of.
bool isToken(std::string_view text);
// Whether the text may be a header field's value: no line breaks, no NUL.
bool isFieldValue(std::string_view text);
// For log lines about bad input: control and non-ASCII bytes become '?'.
std::string printable(std::string_view text);
std::string lowercased(std::string_view text);

}  // namespace urltransfer

// One transfer on the multi handle. Its address is handed to libcurl's callbacks, so it lives on
// the heap and stays put until detached.
struct URLSessionEngine::Transfer {
    std::shared_ptr<URLSessionDataTask> task;
    urltransfer::Clock::duration stallLimit{};
    urltransfer::Clock::time_point lastActivity;
    // When the whole load must be over (the session's timeoutIntervalForResource).
    urltransfer::Clock::time_point deadline;
    curl_off_t bytesMoved = 0;
    std::string data;
    std::size_t maximumBodyBytes = 0;
    bool expectsBody = true;
    bool bodyTooLong = false;
    // Set for a development host: its certificate is not checked, and the transfer may not go on to a
    // host whose certificate would then go unchecked as well.
    const std::set<std::string>* uncheckedHosts = nullptr;
    bool leftUncheckedHost = false;
    // The status of the latest response head, and its fields; a redirect or an interim response
    // starts afresh.
    long headStatus = 0;
    HTTPHeaderFields headers;
    char errorText[CURL_ERROR_SIZE] = {};
    // Declared before the handle that points at it, so it is freed after the handle.
    Unique<curl_slist, curl_slist_free_all> headerList;
    Unique<CURL, curl_easy_cleanup> easy;

    static size_t onBody(char* bytes, size_t size, size_t count, void* context);
    static size_t onHeader(char* bytes, size_t size, size_t count, void* context);
    // Whether the head just read promises a body over the limit: one that is delivered (not an interim
    // answer, not a redirect being followed) and whose length, sent as is, is known already.
    bool announcesTooLongABody() const;
    static int onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);
    // Just before each request goes out, the first and any redirected one, on its connection.
    static int onConnected(void* context, char*, char*, int, int);
};

}  // namespace kit
