/*
 * Runs a session's transfers on one worker thread around a libcurl multi handle. Callers only put
 * tasks on the starting and cancelling lists under the mutex and wake the worker, which alone
 * adds, drives and removes transfers while it runs. Each task stays in outstanding_ from makeTask
 * until finish, the single exit through which results, failures and cancellations reach the
 * delegate queue. Shutdown depends on order: set stopping_, join the worker, complete what is left
 * in outstanding_, then drain the queue.
 */
#include "platform/foundation/URLSessionEngine.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include <fmt/ranges.h>

#include "platform/foundation/DevelopmentCertificateHosts.h"
#include "platform/foundation/GlobalQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URLSessionTransfer.h"
#include "platform/foundation/Unique.h"

namespace kit {
namespace {

using urltransfer::Clock;
using urltransfer::isCertificateFailure;
using urltransfer::isFieldValue;
using urltransfer::isToken;
using urltransfer::lowercased;
using urltransfer::printable;
using urltransfer::urlErrorCode;

constexpr double defaultTimeoutInterval = 60;
// Far beyond any real wait, and small enough that milliseconds fit a long.
constexpr double longestTimeout = 1e9;
constexpr int idlePollMilliseconds = 60'000;

// The static local runs curl_global_init once even when several sessions are made at the same
// time. A failure is remembered, so it is logged again for each later engine.
void initialiseCurlOnce()
{
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
        log::error("URLSession: libcurl failed to initialise: {}", curl_easy_strerror(result));
}

// Rounds up and returns at least 1, because libcurl reads a connect timeout of 0 as its own
// default. 2.5 gives 2500, 0.0004 gives 1, and anything above longestTimeout is cut to it before
// the multiplication.
long milliseconds(double seconds)
{
    return std::max(1L, static_cast<long>(std::ceil(std::min(seconds, longestTimeout) * 1000)));
}

}  // namespace

struct URLSessionEngine::Curl {
    Unique<CURLM, curl_multi_cleanup> multi{curl_multi_init()};
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;

    // libcurl wants easy handles taken off the multi handle before either is cleaned up. Members
    // are destroyed in reverse order, so the transfers go first and multi last; keep them declared
    // in this order.
    ~Curl()
    {
        for (auto& [easy, transfer] : transfers)
            curl_multi_remove_handle(multi.get(), easy);
    }
};

URLSessionEngine::URLSessionEngine(URLSessionConfiguration configuration)
    : configuration_(configuration)
    , delegateQueue_(std::make_unique<SerialQueue>("kit.urlsession"))
{
    initialiseCurlOnce();
    // Written as a negated comparison so that NaN is caught together with zero and negative
    // values.
    if (!(configuration_.timeoutIntervalForResource > 0)) {
        log::warn("URLSession: timeoutIntervalForResource {} is not a positive number of seconds; using {}",
                  configuration_.timeoutIntervalForResource, URLSessionConfiguration().timeoutIntervalForResource);
        configuration_.timeoutIntervalForResource = URLSessionConfiguration().timeoutIntervalForResource;
    }
    if (!configuration_.developmentCertificateHosts)
        configuration_.developmentCertificateHosts = developmentCertificateHosts();
    // Names are stored in lower case because host names ignore case; begin() lowers the request's
    // host before it looks here.
    for (const auto& host : *configuration_.developmentCertificateHosts)
        developmentHosts_.insert(lowercased(host));
    if (!developmentHosts_.empty())
        log::warn("URLSession: certificates are not checked for the development hosts {}", fmt::join(developmentHosts_, ", "));
    if (configuration_.keepsCookies)
        cookies_ = std::make_unique<URLCookieJar>();
    curl_ = std::make_unique<Curl>();
    if (!curl_->multi) {
        // Without a worker, start() and cancel() answer each task at once.
        log::error("URLSession: libcurl could not make a multi handle; every task will fail");
        return;
    }
    // The worker reads the fields set up above without a lock, so it starts last. It holds a bare
    // this, which is why the engine's destructor joins it, through invalidateAndCancel, before any
    // field goes.
    thread_ = std::thread([this] { run(); });
}

URLSessionEngine::~URLSessionEngine()
{
    invalidateAndCancel();
    if (delegateQueue_->isCurrent()) {
        // The last owner let go inside a completion. A queue cannot join its own thread, so a
        // global worker stops it once this completion has returned.
        GlobalQueue::async([queue = std::shared_ptr<SerialQueue>(std::move(delegateQueue_))] {});
    }
}

std::shared_ptr<URLSessionDataTask> URLSessionEngine::makeTask(URLRequest request,
                                                               URLSessionDataTaskCompletion completion)
{
    std::shared_ptr<URLSessionDataTask> task;
    bool stopping = false;
    {
        // Reading stopping_ and adding to outstanding_ under one lock leaves no gap: a task is
        // either in the map before shutdown empties it, or is cancelled below. The finish call
        // stays outside the lock because finish takes the same mutex.
        std::lock_guard lock(mutex_);
        task.reset(new URLSessionDataTask(weak_from_this(), ++lastIdentifier_, std::move(request),
                                          std::move(completion)));
        stopping = stopping_;
        if (!stopping)
            outstanding_.emplace(task->taskIdentifier(), task);
    }
    if (stopping) {
        log::warn("URLSession: data task {} made while its session is being destroyed; cancelling it",
                  task->taskIdentifier());
        finish(task, {}, std::nullopt, URLError::withCode(NSURLErrorCancelled));
    }
    return task;
}

void URLSessionEngine::start(const std::shared_ptr<URLSessionDataTask>& task)
{
    if (!curl_->multi)
        return finish(task, {}, std::nullopt, URLError::withCode(NSURLErrorUnknown));
    {
        std::lock_guard lock(mutex_);
        // Once stopping_ is set the worker no longer reads the list. The task needs no entry then,
        // since invalidateAndCancel completes it from outstanding_.
        if (!stopping_)
            starting_.push_back(task);
    }
    wake();
}

// Suspended tasks come this way too: the worker finds no transfer for them and just completes them
// as cancelled.
void URLSessionEngine::cancel(const std::shared_ptr<URLSessionDataTask>& task)
{
    if (!curl_->multi)
        return finish(task, {}, std::nullopt, URLError::withCode(NSURLErrorCancelled));
    {
        std::lock_guard lock(mutex_);
        if (!stopping_)
            cancelling_.push_back(task);
    }
    wake();
}

void URLSessionEngine::invalidateAndCancel()
{
    {
        std::lock_guard lock(mutex_);
        // Only the first call does the work. A later one, such as the destructor's after an
        // explicit call, returns at once without waiting for the first to end.
        if (stopping_)
            return;
        stopping_ = true;
    }
    wake();
    // There is no thread to join when the multi handle could not be made.
    if (thread_.joinable())
        thread_.join();

    // The worker has cancelled its transfers; what is left was suspended or not yet picked up.
    std::map<std::uint64_t, std::shared_ptr<URLSessionDataTask>> left;
    {
        std::lock_guard lock(mutex_);
        // The map is emptied under the lock but finished outside it, because finish locks the
        // mutex and erases from outstanding_ itself.
        left.swap(outstanding_);
        starting_.clear();
        cancelling_.clear();
    }
    for (auto& [identifier, task] : left)
        finish(task, {}, std::nullopt, URLError::withCode(NSURLErrorCancelled));
    // The queue is serial, so an empty block that has run means every completion queued before it
    // has run too.
    delegateQueue_->sync([] {});
}

// curl_multi_wakeup may be called from any thread. A wakeup sent while the worker is not polling
// is remembered and makes its next poll return at once, so a task listed just after the swap in
// run() does not wait out the poll.
void URLSessionEngine::wake()
{
    if (curl_->multi)
        curl_multi_wakeup(curl_->multi.get());
}

void URLSessionEngine::run()
{
    pthread_setname_np(pthread_self(), "kit.curl");
    for (;;) {
        std::vector<std::shared_ptr<URLSessionDataTask>> starting;
        std::vector<std::shared_ptr<URLSessionDataTask>> cancelling;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            // Swapping takes the whole batch in one short lock, so begin and finish run without
            // the mutex held.
            starting.swap(starting_);
            cancelling.swap(cancelling_);
        }
        // Starts go before cancels. If a task is in both batches, its state is already canceling,
        // so begin skips it and cancelTransfer completes it. If the cancel arrives a round ahead
        // of the start, begin finds the task completed and skips it as well.
        for (const auto& task : starting)
            begin(task);
        for (const auto& task : cancelling)
            cancelTransfer(task);
        int running = 0;
        curl_multi_perform(curl_->multi.get(), &running);
        // Finished transfers are collected before the time limits are checked, so an answer that
        // is complete in this round is delivered even if its limit has just passed.
        collectFinished();
        expireStalled();
        curl_multi_poll(curl_->multi.get(), nullptr, 0, pollTimeoutMilliseconds(), nullptr);
    }

    // The handles are copied out first because detach erases from the map being walked.
    std::vector<CURL*> easies;
    for (const auto& [easy, transfer] : curl_->transfers)
        easies.push_back(easy);
    for (CURL* easy : easies) {
        const auto transfer = detach(easy);
        finish(transfer->task, {}, std::nullopt, URLError::withCode(NSURLErrorCancelled));
    }
}

void URLSessionEngine::begin(const std::shared_ptr<URLSessionDataTask>& task)
{
    if (task->state() != NSURLSessionTaskStateRunning)
        return;
    const URLRequest& request = task->originalRequest();
    // Every early return below goes through fail, so a task that cannot start still gets its
    // completion. The transfer enters the map only at the very end, so nothing has to be taken
    // back out.
    const auto fail = [&](long code) { finish(task, {}, std::nullopt, URLError::withCode(code)); };

    if (!request.url.isHTTP()) {
        log::warn("URLSession: cannot load a {}: address; only http and https are supported", request.url.scheme());
        return fail(NSURLErrorUnsupportedURL);
    }
    if (request.url.host().empty()) {
        log::warn("URLSession: {} has no host", request.url.forLog());
        return fail(NSURLErrorBadURL);
    }
    const std::string method = request.method.empty() ? "GET" : request.method;
    if (!isToken(method)) {
        log::warn("URLSession: request method \"{}\" is not an HTTP method name", printable(method));
        return fail(NSURLErrorUnknown);
    }
    double timeout = request.timeoutInterval;
    if (!(timeout > 0)) {
        log::warn("URLSession: timeoutInterval {} is not a positive number of seconds; using {}", timeout,
                  defaultTimeoutInterval);
        timeout = defaultTimeoutInterval;
    }
    timeout = std::min(timeout, longestTimeout);

    auto transfer = std::make_unique<Transfer>();
    transfer->task = task;
    // A request's limit of 0 is a value and replaces the session's limit; only an unset one falls
    // back to it.
    transfer->maximumBodyBytes = request.maximumBodyBytes.value_or(configuration_.maximumBodyBytes);
    transfer->expectsBody = method != "HEAD";
    transfer->stallLimit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    if (developmentHosts_.count(lowercased(request.url.host())))
        transfer->uncheckedHosts = &developmentHosts_;
    transfer->easy.reset(curl_easy_init());
    if (!transfer->easy) {
        log::error("URLSession: libcurl could not make a transfer handle");
        return fail(NSURLErrorUnknown);
    }
    CURL* easy = transfer->easy.get();

    const auto appendHeader = [&](const std::string& line) {
        // The list keeps its head once it has one; only the first append gives a new one.
        curl_slist* head = curl_slist_append(transfer->headerList.get(), line.c_str());
        if (head && !transfer->headerList)
            transfer->headerList.reset(head);
    };
    for (const auto& [name, value] : request.headers.fields()) {
        if (!isToken(name) || !isFieldValue(value)) {
            log::warn("URLSession: dropping request header \"{}\": its name or value is not allowed in HTTP",
                      printable(name));
            continue;
        }
        // libcurl sends "Name;" as a field with an empty value; "Name:" would remove the field.
        appendHeader(value.empty() ? name + ";" : name + ": " + value);
    }
    // The session keeps no cache of its own, so a request that ignores local caches needs nothing more;
    // it goes out with its own header set.
    // Bodies go straight out, without waiting for a "100 Continue" that some servers never send.
    if (!request.valueForHTTPHeaderField("Expect"))
        appendHeader("Expect:");

    // POST always gets a body, even an empty one, so it goes out with length 0. DELETE with 5
    // bytes takes both branches below: the custom name, plus a 5-byte body. DELETE without a body
    // sets only the name.
    const bool bodyless = method == "GET" || method == "HEAD";
    if (bodyless && !request.body.empty())
        log::warn("URLSession: a {} request carries no body; ignoring {} bytes", method, request.body.size());
    if (method == "HEAD")
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    else if (method != "GET" && method != "POST")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST" || (!bodyless && !request.body.empty())) {
        // The size has to be set before the copy: libcurl copies that many bytes, and without it
        // would stop at the first NUL in the body.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.data());
    }

    curl_easy_setopt(easy, CURLOPT_URL, request.url.absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // The first address was checked above; this keeps a redirect from leading to another scheme.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
    // These switches belong to the handle, not to a host, so they would stay off after a redirect.
    // The callback set below runs once a connection is made and before the request is sent, and a
    // transfer marked leftUncheckedHost ends with NSURLErrorSecureConnectionFailed.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, transfer->uncheckedHosts ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, transfer->uncheckedHosts ? 0L : 2L);
    if (transfer->uncheckedHosts) {
        log::debug("URLSession: task {}: {} is a development host; its certificate is not checked",
                   task->taskIdentifier(), request.url.host());
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, transfer.get());
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    // Several threads use libcurl; signals would reach whichever thread the kernel picks.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A proxy from the environment is used, but never for loopback.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    // Keeps a proxy's reply to CONNECT out of the header callback, so that it is not taken for the
    // server's own head.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // The whole load's time limit is watched by expireStalled, not libcurl, so that its end is told
    // apart from a connection that never came.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(timeout));
    // libcurl does not copy this list, so it lives in the Transfer next to the handle that uses
    // it.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    // The callbacks get a bare pointer to the Transfer. Moving the unique_ptr into the map and out
    // again leaves the object where it is, so the pointer holds until the Transfer is destroyed.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    // libcurl leaves progress calls off by default, and onProgress would not be called without
    // this.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
    if (cookies_)
        cookies_->attach(easy);

    if (const CURLMcode added = curl_multi_add_handle(curl_->multi.get(), easy); added != CURLM_OK) {
        log::error("URLSession: libcurl did not take the transfer: {}", curl_multi_strerror(added));
        return fail(NSURLErrorUnknown);
    }
    // Both clocks start when the transfer is added, so time spent suspended or waiting in the
    // starting list counts against neither limit.
    transfer->lastActivity = Clock::now();
    transfer->deadline = transfer->lastActivity + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                                      std::min(configuration_.timeoutIntervalForResource, longestTimeout)));
    curl_->transfers.emplace(easy, std::move(transfer));
}

void URLSessionEngine::cancelTransfer(const std::shared_ptr<URLSessionDataTask>& task)
{
    const auto found = std::find_if(curl_->transfers.begin(), curl_->transfers.end(),
                                    [&](const auto& entry) { return entry.second->task == task; });
    // The detached Transfer is dropped here, which closes its handle before the completion is
    // queued. A task with no transfer was never begun or has already ended; in the latter case
    // finish does nothing.
    if (found != curl_->transfers.end())
        detach(found->first);
    finish(task, {}, std::nullopt, URLError::withCode(NSURLErrorCancelled));
}

void URLSessionEngine::collectFinished()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(curl_->multi.get(), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The message dies with the handle, so take what it says first.
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto transfer = detach(easy);
        if (!transfer)
            continue;
        const URLSessionDataTask& task = *transfer->task;
        // The two flags are looked at before libcurl's result, so that their own error codes win
        // over whatever result the stopped transfer reports.
        if (transfer->bodyTooLong) {
            log::warn("URLSession: task {} {} stopped: its answer is longer than the limit of {} bytes (error {})",
                      task.taskIdentifier(), task.originalRequest().url.forLog(), transfer->maximumBodyBytes,
                      NSURLErrorDataLengthExceedsMaximum);
            finish(transfer->task, {}, std::nullopt, URLError::withCode(NSURLErrorDataLengthExceedsMaximum));
            continue;
        }
        if (transfer->leftUncheckedHost) {
            finish(transfer->task, {}, std::nullopt, URLError::withCode(NSURLErrorSecureConnectionFailed));
            continue;
        }
        if (result != CURLE_OK) {
            // The buffer stays empty when libcurl has no details to give; the general text for the
            // code is used then.
            const char* reason = *transfer->errorText ? transfer->errorText : curl_easy_strerror(result);
            if (isCertificateFailure(result))
                log::warn("URLSession: task {} {}: the server's certificate was not accepted: {} (error {})",
                          task.taskIdentifier(), task.originalRequest().url.forLog(), reason, urlErrorCode(result));
            else
                log::debug("URLSession: libcurl says: {}", reason);
            finish(transfer->task, {}, std::nullopt, URLError::withCode(urlErrorCode(result)));
            continue;
        }
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        // The string belongs to the easy handle, which the detached Transfer still owns, so it can
        // be read until the end of this round. After redirects it is the last address, and that
        // becomes the response's URL.
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        // A transfer can succeed in libcurl's eyes without any HTTP status. Every positive status
        // counts as a response, so a 404 reaches the completion with its body and no error.
        if (status <= 0) {
            finish(transfer->task, {}, std::nullopt, URLError::withCode(NSURLErrorBadServerResponse));
            continue;
        }
        auto finalURL = effective ? URL::parse(effective) : std::nullopt;
        HTTPURLResponse response(finalURL.value_or(transfer->task->originalRequest().url), status,
                                 std::move(transfer->headers));
        finish(transfer->task, std::move(transfer->data), std::move(response), std::nullopt);
    }
}

void URLSessionEngine::expireStalled()
{
    // One reading of the clock serves both loops, so the reason logged fits the test that picked
    // the transfer. When both limits have passed, the whole-load limit is the one reported.
    const auto now = Clock::now();
    std::vector<CURL*> stalled;
    for (const auto& [easy, transfer] : curl_->transfers) {
        if (now - transfer->lastActivity >= transfer->stallLimit || now >= transfer->deadline)
            stalled.push_back(easy);
    }
    for (CURL* easy : stalled) {
        const auto transfer = detach(easy);
        const URLSessionDataTask& task = *transfer->task;
        if (now >= transfer->deadline)
            log::warn("URLSession: task {} {} stopped: it took longer than the session's limit of {} s for a whole load "
                      "(error {})",
                      task.taskIdentifier(), task.originalRequest().url.forLog(), configuration_.timeoutIntervalForResource,
                      NSURLErrorTimedOut);
        else
            log::info("URLSession: task {} {} stopped: nothing moved for {} s (error {})", task.taskIdentifier(),
                      task.originalRequest().url.forLog(),
                      std::chrono::duration<double>(transfer->stallLimit).count(), NSURLErrorTimedOut);
        finish(transfer->task, {}, std::nullopt, URLError::withCode(NSURLErrorTimedOut));
    }
}

// The wait lasts until the nearest limit of any transfer. With a 60 s stall limit, last activity
// 10 s ago and a deadline 45 s away, that is min(50, 45) = 45 s, or 45000 ms. Rounding up avoids
// waking a fraction early and spinning; a limit already passed gives 0.
int URLSessionEngine::pollTimeoutMilliseconds() const
{
    if (curl_->transfers.empty())
        return idlePollMilliseconds;
    auto soonest = Clock::time_point::max();
    for (const auto& [easy, transfer] : curl_->transfers)
        soonest = std::min({soonest, transfer->lastActivity + transfer->stallLimit, transfer->deadline});
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(soonest - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, idlePollMilliseconds));
}

// Takes the transfer off the map and the multi handle and gives it to the caller, whose pointer
// then keeps the easy handle open. Returns null for a handle not in the map. The map has no lock,
// so only the worker may call this.
std::unique_ptr<URLSessionEngine::Transfer> URLSessionEngine::detach(void* easy)
{
    const auto found = curl_->transfers.find(easy);
    if (found == curl_->transfers.end())
        return nullptr;
    auto transfer = std::move(found->second);
    curl_->transfers.erase(found);
    curl_multi_remove_handle(curl_->multi.get(), easy);
    return transfer;
}

// May be called from any thread, more than once for a task: complete() lets the first caller
// through and turns the rest away. Must be called without the mutex held.
void URLSessionEngine::finish(const std::shared_ptr<URLSessionDataTask>& task, std::string data,
                              std::optional<HTTPURLResponse> response, std::optional<URLError> error)
{
    URLSessionDataTaskCompletion completion;
    if (!task->complete(completion))
        return;
    {
        std::lock_guard lock(mutex_);
        // The caller still holds a reference, so the task is not destroyed here under the lock. An
        // identifier that is not in the map is simply ignored.
        outstanding_.erase(task->taskIdentifier());
    }
    const URLRequest& request = task->originalRequest();
    const std::string_view method = request.method.empty() ? std::string_view("GET") : request.method;
    if (response)
        log::debug("URLSession: task {} {} {} finished with status {}", task->taskIdentifier(), method,
                   request.url.forLog(), response->statusCode);
    else if (error)
        log::debug("URLSession: task {} {} {} failed with error {}", task->taskIdentifier(), method,
                   request.url.forLog(), error->code);
    if (!completion)
        return;
    // The completion runs on the delegate queue, away from the worker and from the thread that
    // cancelled, with no engine lock held. The lambda is mutable so that the body can be moved on
    // instead of copied.
    delegateQueue_->async([completion = std::move(completion), data = std::move(data), response = std::move(response),
                           error = std::move(error)]() mutable {
        completion(std::move(data), std::move(response), std::move(error));
    });
}

}  // namespace kit
