/*
 * Holds dictionary payloads in a deque behind a mutex until drain takes them all, front first.
 * With A and B appended and then C inserted at the front, drain returns C, A, B. Both ways in pass
 * isPayload before taking the lock, so payloads_ holds only objects.
 */
#include "platform/services/PushNotificationQueue.h"

#include <string_view>

#include "platform/foundation/Log.h"

namespace kit {
namespace {

bool isPayload(const Value& payload, std::string_view operation)
{
    if (payload.is_object())
        return true;
    log::warn("PushNotificationQueue: {} got a {} where a dictionary payload was expected; not queued", operation,
              payload.type_name());
    return false;
}

}  // namespace

PushNotificationQueue& PushNotificationQueue::shared()
{
    static PushNotificationQueue queue;
    return queue;
}

void PushNotificationQueue::insertAtFront(Value payload)
{
    if (!isPayload(payload, "insertAtFront"))
        return;
    std::lock_guard lock(mutex_);
    payloads_.push_front(std::move(payload));
}

void PushNotificationQueue::append(Value payload)
{
    if (!isPayload(payload, "append"))
        return;
    std::lock_guard lock(mutex_);
    payloads_.push_back(std::move(payload));
}

std::vector<Value> PushNotificationQueue::drain()
{
    std::deque<Value> taken;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the queue in one step, so a payload added during the conversion below
        // waits for the next drain.
        taken.swap(payloads_);
    }
    return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

std::size_t PushNotificationQueue::count() const
{
    std::lock_guard lock(mutex_);
    return payloads_.size();
}

}  // namespace kit
