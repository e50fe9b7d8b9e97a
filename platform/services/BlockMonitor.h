#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace kit {

// Watches the main thread from a watchdog thread of its own: it posts a ping to the main queue and,
// when the ping has gone unanswered for `threshold` seconds, tells onStall once for that stall, on
// the watchdog thread, with how long the main thread has been stalled so far. Owned by CrashReporter;
// destroying it stops and joins the watchdog.
class BlockMonitor {
public:
    using StallHandler = std::function<void(double stalledSeconds)>;

    BlockMonitor(double thresholdSeconds, StallHandler onStall);
    ~BlockMonitor();
    BlockMonitor(const BlockMonitor&) = delete;
    BlockMonitor& operator=(const BlockMonitor&) = delete;

    double threshold() const { return threshold_; }

private:
    struct Shared;

    void watch();

    double threshold_;
    StallHandler onStall_;
    // Also held by pings still waiting on the main queue, which may outlive the monitor.
    std::shared_ptr<Shared> shared_;
    std::thread watchdog_;
};

}  // namespace kit
