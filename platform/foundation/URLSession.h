#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLSessionConfiguration.h"
#include "platform/foundation/URLSessionDataTask.h"

namespace kit {

class URLSessionEngine;

// Loads http and https addresses with libcurl. Each session has a worker thread of its own for its
// transfers and a serial delegate queue ("kit.urlsession") on which every completion runs. Any
// HTTP status is a response; failures arrive as URLError in NSURLErrorDomain. Certificates are
// verified, except for the configuration's development hosts. Bodies and whole loads are bounded by
// the configuration (20 MB, one minute) unless a session or a request asks otherwise; a load over
// either limit stops at once. Made by shared() or create(); any thread.
//
// Destroying a session cancels its unfinished tasks, each completion still running once with
// NSURLErrorCancelled, stops its thread and waits for the completions already queued. So do not
// destroy a session on a thread its completions wait for.
class URLSession {
public:
    // Lives as long as the process; the default configuration.
    static std::shared_ptr<URLSession> shared();
    static std::shared_ptr<URLSession> create(URLSessionConfiguration configuration = {});

    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    // The task starts suspended; resume() sends it.
    std::shared_ptr<URLSessionDataTask> dataTask(URLRequest request, URLSessionDataTaskCompletion completion);

    // Cancels every unfinished task (each completion still runs once), stops the session's thread and
    // waits for the completions already queued; tasks made later complete at once as cancelled. The
    // shared session is ended this way at the process's end. Not on a thread its completions wait for.
    void invalidateAndCancel();

    const URLSessionConfiguration& configuration() const;
    // The value of the kept cookie of that name (the latest set, any domain and path); none when the
    // session keeps no cookies or has none of that name.
    std::optional<std::string> cookieValue(std::string_view name) const;
    SerialQueue& delegateQueue() const;

private:
    explicit URLSession(URLSessionConfiguration configuration);

    std::shared_ptr<URLSessionEngine> engine_;
};

}  // namespace kit
