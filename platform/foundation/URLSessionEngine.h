#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/URLCookieJar.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLSessionConfiguration.h"
#include "platform/foundation/URLSessionDataTask.h"

namespace kit {

// The machinery behind one URLSession, shared by the session and, weakly, by its tasks. A worker
// thread of its own drives every transfer on one libcurl multi handle; completions are posted to
// the delegate queue. Everything libcurl touches stays on the worker thread; other threads only
// queue work and wake it. Only URLSession and URLSessionDataTask use this class.
class URLSessionEngine : public std::enable_shared_from_this<URLSessionEngine> {
public:
    explicit URLSessionEngine(URLSessionConfiguration configuration);
    ~URLSessionEngine();
    URLSessionEngine(const URLSessionEngine&) = delete;
    URLSessionEngine& operator=(const URLSessionEngine&) = delete;

    std::shared_ptr<URLSessionDataTask> makeTask(URLRequest request, URLSessionDataTaskCompletion completion);
    void start(const std::shared_ptr<URLSessionDataTask>& task);
    void cancel(const std::shared_ptr<URLSessionDataTask>& task);
    // Cancels every unfinished task, stops the worker thread, and waits until the completions
    // posted so far have run. Idempotent.
    void invalidateAndCancel();

    SerialQueue& delegateQueue() { return *delegateQueue_; }
    const URLSessionConfiguration& configuration() const { return configuration_; }
    // Null unless the configuration keeps cookies.
    const URLCookieJar* cookies() const { return cookies_.get(); }

private:
    struct Transfer;
    struct Curl;

    void run();
    void begin(const std::shared_ptr<URLSessionDataTask>& task);
    void cancelTransfer(const std::shared_ptr<URLSessionDataTask>& task);
    void collectFinished();
    void expireStalled();
    int pollTimeoutMilliseconds() const;
    std::unique_ptr<Transfer> detach(void* easy);
    void finish(const std::shared_ptr<URLSessionDataTask>& task, std::string data,
                std::optional<HTTPURLResponse> response, std::optional<URLError> error);
    void wake();

    URLSessionConfiguration configuration_;
    // The configuration's development hosts, lowercased. Fixed at construction.
    std::set<std::string> developmentHosts_;
    std::unique_ptr<SerialQueue> delegateQueue_;

    std::mutex mutex_;
    bool stopping_ = false;
    std::uint64_t lastIdentifier_ = 0;
    std::vector<std::shared_ptr<URLSessionDataTask>> starting_;
    std::vector<std::shared_ptr<URLSessionDataTask>> cancelling_;
    // Every task not yet completed, suspended ones included, so each completion runs even if the
    // caller lets go of the task. Ordered so that a destroyed session cancels in creation order.
    std::map<std::uint64_t, std::shared_ptr<URLSessionDataTask>> outstanding_;

    // Before the transfers, so it outlives them.
    std::unique_ptr<URLCookieJar> cookies_;
    // Worker thread only.
    std::unique_ptr<Curl> curl_;
    std::thread thread_;
};

}  // namespace kit
