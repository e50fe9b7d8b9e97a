/*
 * Passes tasks to one worker thread through a deque guarded by a mutex. async appends and wakes
 * the worker, which takes the front task and runs it with the lock released, so a task may itself
 * queue more. sync queues a wrapper around its task and waits for that to signal.
 */
#include "platform/foundation/SerialQueue.h"

#include <pthread.h>

namespace kit {

SerialQueue::SerialQueue(std::string name)
    : name_(std::move(name))
    , thread_([this] { work(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void SerialQueue::async(Task task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const Task& task)
{
    // Queueing and waiting on the worker itself would deadlock, as the wrapper could not start
    // until this task ended.
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool finished = false;
    async([&] {
        task();
        // Signalling under the lock keeps sync from returning, and destroying these locals, before
        // notify_one is done with them.
        std::lock_guard lock(doneMutex);
        finished = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return finished; });
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == thread_.get_id();
}

void SerialQueue::work()
{
    // Thread names are limited to 15 bytes.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Reached with an empty queue only when stopping, so tasks left at destruction still
            // run first.
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace kit
