#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLRequest.h"

namespace kit {

class URLSessionEngine;

enum URLSessionTaskState {
    NSURLSessionTaskStateRunning = 0,
    NSURLSessionTaskStateSuspended = 1,
    NSURLSessionTaskStateCanceling = 2,
    NSURLSessionTaskStateCompleted = 3,
};

// Gets the whole body and the response, or an error and neither of them.
using URLSessionDataTaskCompletion =
    std::function<void(std::string data, std::optional<HTTPURLResponse> response, std::optional<URLError> error)>;

// One load of one request, made suspended by URLSession::dataTask. Its completion runs exactly once,
// on the session's delegate queue, whatever happens: finished, failed, cancelled, or its session
// destroyed first. The session keeps the task until then, so the caller need not. Any thread.
class URLSessionDataTask : public std::enable_shared_from_this<URLSessionDataTask> {
public:
    URLSessionDataTask(const URLSessionDataTask&) = delete;
    URLSessionDataTask& operator=(const URLSessionDataTask&) = delete;

    // Starts a suspended task; otherwise does nothing.
    void resume();
    // Ends the task with NSURLErrorCancelled unless it has already finished; suspended tasks too.
    void cancel();

    URLSessionTaskState state() const;
    const URLRequest& originalRequest() const { return request_; }
    std::uint64_t taskIdentifier() const { return identifier_; }

private:
    friend class URLSessionEngine;

    URLSessionDataTask(std::weak_ptr<URLSessionEngine> engine, std::uint64_t identifier, URLRequest request,
                       URLSessionDataTaskCompletion completion);

    // Moves the task to completed and hands out its completion, once: later calls return false.
    bool complete(URLSessionDataTaskCompletion& completion);

    const std::weak_ptr<URLSessionEngine> engine_;
    const std::uint64_t identifier_;
    const URLRequest request_;

    mutable std::mutex mutex_;
    URLSessionTaskState state_ = NSURLSessionTaskStateSuspended;
    URLSessionDataTaskCompletion completion_;
};

}  // namespace kit
