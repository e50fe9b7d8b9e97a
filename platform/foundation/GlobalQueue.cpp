/*
 * Runs tasks on a process-wide pool of threads that share one queue. Workers take tasks in the
 * order queued but run them side by side, so they may end in another order. finish() sets
 * stopping_, after which the workers empty the queue, exit and are joined.
 */
#include "platform/foundation/GlobalQueue.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {
namespace {

class WorkerPool {
public:
    WorkerPool()
    {
        // hardware_concurrency() may give 0 when it cannot tell; that becomes 2, and 16 becomes 4.
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
        for (unsigned i = 0; i < count; ++i)
            workers_.emplace_back([this] { work(); });
    }

    // Runs what is queued, then lets the workers go.
    void finish()
    {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            stopping_ = true;
        }
        wake_.notify_all();
        // A thread cannot join itself, so finish() must not be called from a task running on a
        // worker.
        for (auto& worker : workers_)
            worker.join();
    }

    void add(Task task)
    {
        {
            std::unique_lock lock(mutex_);
            if (stopping_) {
                // Unlocked first, so that the task can itself call add() without deadlocking.
                lock.unlock();
                task();
                return;
            }
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

private:
    void work()
    {
        pthread_setname_np(pthread_self(), "kit.global");
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                // The wait ends with an empty queue only when stopping_ is set, so queued tasks
                // run before a worker leaves.
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

WorkerPool& pool()
{
    // Never destroyed: the workers are stopped by finish(), not by a static destructor at exit.
    static auto* const pool = new WorkerPool;
    return *pool;
}

}  // namespace

void GlobalQueue::async(Task task)
{
    pool().add(std::move(task));
}

void GlobalQueue::finish()
{
    // If nothing was queued before, this creates the pool just to stop it; later tasks then still
    // run on their caller's thread.
    pool().finish();
}

}  // namespace kit
