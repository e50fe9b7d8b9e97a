/*
 * Keeps one task's state and completion behind a mutex and passes the work to the engine. resume()
 * and cancel() record the new state first and then notify the engine, which ends the task through
 * complete().
 */
#include "platform/foundation/URLSessionDataTask.h"

#include "platform/foundation/URLSessionEngine.h"

namespace kit {

URLSessionDataTask::URLSessionDataTask(std::weak_ptr<URLSessionEngine> engine, std::uint64_t identifier,
                                       URLRequest request, URLSessionDataTaskCompletion completion)
    : engine_(std::move(engine))
    , identifier_(identifier)
    , request_(std::move(request))
    , completion_(std::move(completion))
{
}

void URLSessionDataTask::resume()
{
    {
        std::lock_guard lock(mutex_);
        if (state_ != NSURLSessionTaskStateSuspended)
            return;
        state_ = NSURLSessionTaskStateRunning;
    }
    // A session completes all its tasks before it goes, so without one there is nothing to do.
    if (auto engine = engine_.lock())
        engine->start(shared_from_this());
}

void URLSessionDataTask::cancel()
{
    {
        std::lock_guard lock(mutex_);
        if (state_ == NSURLSessionTaskStateCompleted || state_ == NSURLSessionTaskStateCanceling)
            return;
        state_ = NSURLSessionTaskStateCanceling;
    }
    if (auto engine = engine_.lock())
        engine->cancel(shared_from_this());
}

URLSessionTaskState URLSessionDataTask::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

bool URLSessionDataTask::complete(URLSessionDataTaskCompletion& completion)
{
    std::lock_guard lock(mutex_);
    if (state_ == NSURLSessionTaskStateCompleted)
        return false;
    state_ = NSURLSessionTaskStateCompleted;
    completion = std::move(completion_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    completion_ = nullptr;
    return true;
}

}  // namespace kit
