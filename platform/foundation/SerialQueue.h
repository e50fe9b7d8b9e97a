#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/Task.h"

namespace kit {

// A named queue that runs its tasks one at a time, in order, on a worker thread of its own.
// Destroying it runs what is already queued, then stops the thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Task task);
    // Waits until the task has run; from the queue's own thread it runs the task at once.
    void sync(const Task& task);
    bool isCurrent() const;
    const std::string& name() const { return name_; }

private:
    void work();

    const std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kit
