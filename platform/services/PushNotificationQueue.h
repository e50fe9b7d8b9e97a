#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/foundation/Value.h"

namespace kit {

// The push script module's pending notifications: payloads (user-info dictionaries) that arrived
// before the script layer could take them, such as the one that launched the app. The shell puts
// them in; the module drains them, oldest place first, when the script layer listens. Any thread.
class PushNotificationQueue {
public:
    // The process's queue, shared by the shell and the push script module.
    static PushNotificationQueue& shared();

    PushNotificationQueue() = default;
    PushNotificationQueue(const PushNotificationQueue&) = delete;
    PushNotificationQueue& operator=(const PushNotificationQueue&) = delete;

    // Only dictionaries are payloads; anything else is logged and left out.
    void insertAtFront(Value payload);
    void append(Value payload);
    // Everything queued, front first; the queue is empty afterwards.
    std::vector<Value> drain();
    std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::deque<Value> payloads_;
};

}  // namespace kit
