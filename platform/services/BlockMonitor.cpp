/*
 * Detects a stalled main thread by posting one ping at a time to the main queue and timing how
 * long it goes unanswered. The constructor starts a thread running watch, each ping clears the
 * flags in Shared under its mutex when it runs, and the destructor sets stopping, wakes the thread
 * and joins it.
 */
#include "platform/services/BlockMonitor.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/MainQueue.h"

namespace kit {

using Clock = std::chrono::steady_clock;

struct BlockMonitor::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool pingOutstanding = false;
    bool stallReported = false;
    Clock::time_point pingSent;
};

BlockMonitor::BlockMonitor(double thresholdSeconds, StallHandler onStall)
    : threshold_(thresholdSeconds)
    , onStall_(std::move(onStall))
    , shared_(std::make_shared<Shared>())
{
    watchdog_ = std::thread([this] { watch(); });
}

BlockMonitor::~BlockMonitor()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    watchdog_.join();
}

void BlockMonitor::watch()
{
    // About once a second, and often enough that a short threshold is noticed soon after it passes.
    const auto interval = std::chrono::duration<double>(std::clamp(threshold_ / 4, 0.01, 1.0));
    // The interval is 0.5 s for a threshold of 2 s; the clamp makes it 1 s for 10 s and 0.01 s for
    // 0.02 s.
    const auto threshold = std::chrono::duration<double>(threshold_);
    std::unique_lock lock(shared_->mutex);
    while (!shared_->stopping) {
        const auto now = Clock::now();
        // With one ping out at a time, a blocked main queue does not fill up with them.
        if (!shared_->pingOutstanding) {
            shared_->pingOutstanding = true;
            shared_->pingSent = now;
            MainQueue::async([shared = shared_] {
                std::lock_guard answered(shared->mutex);
                shared->pingOutstanding = false;
                shared->stallReported = false;
            });
        } else if (!shared_->stallReported && now - shared_->pingSent >= threshold) {
            shared_->stallReported = true;
            const double stalled = std::chrono::duration<double>(now - shared_->pingSent).count();
            // Unlocked, so that a slow handler does not hold up the ping's answer on the main
            // thread.
            lock.unlock();
            onStall_(stalled);
            lock.lock();
            continue;
        }
        shared_->wake.wait_for(lock, interval, [this] { return shared_->stopping; });
    }
}

}  // namespace kit
