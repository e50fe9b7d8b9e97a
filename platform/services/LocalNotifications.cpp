/*
 * Keeps each pending notification in entries_ beside a main-queue timer and a serial number.
 * schedule checks its input, drops an entry with the same identifier and starts the timer; when
 * that fires, deliver finds the entry by its serial, removes it and hands it to the observer.
 * mutex_ guards the entries, the observer and the serial counter, and is released before the
 * observer runs.
 */
#include "platform/services/LocalNotifications.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

namespace kit {

const std::shared_ptr<LocalNotifications>& LocalNotifications::shared()
{
    static const std::shared_ptr<LocalNotifications> centre = create();
    return centre;
}

std::shared_ptr<LocalNotifications> LocalNotifications::create()
{
    return std::shared_ptr<LocalNotifications>(new LocalNotifications);
}

void LocalNotifications::setObserver(Observer observer)
{
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

Status LocalNotifications::schedule(LocalNotification notification, double secondsFromNow)
{
    if (notification.identifier.empty()) {
        log::warn("LocalNotifications: a notification without an identifier (title \"{}\"); not scheduled",
                  notification.title);
        return Status::failure("no identifier");
    }
    // The negated comparison also catches NaN, which is never >= 0; positive infinity passes it
    // and is stopped by isfinite.
    if (!(secondsFromNow >= 0) || !std::isfinite(secondsFromNow)) {
        log::warn("LocalNotifications: {} asks to fire in {} s; expected a finite number of seconds from now, 0 or "
                  "more; not scheduled",
                  notification.identifier, secondsFromNow);
        return Status::failure("the delay is not a finite number of seconds from now");
    }

    // Held until the entry is stored, so a timer that fires on the main thread meanwhile makes
    // deliver wait and then find its entry.
    std::lock_guard lock(mutex_);
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.notification.identifier == notification.identifier;
    });
    if (same != entries_.end()) {
        same->timer.cancel();
        entries_.erase(same);
    }
    // Ties the timer to this entry rather than to the identifier: if "a" is scheduled as serial 0
    // and again as 1, a late deliver(0) finds nothing and leaves the new entry alone.
    const std::uint64_t serial = nextSerial_++;
    std::weak_ptr<LocalNotifications> weak = weak_from_this();
    Timer timer = MainQueue::after(secondsFromNow, [weak, serial] {
        if (auto self = weak.lock())
            self->deliver(serial);
    });
    log::info("LocalNotifications: {} scheduled to fire in {} s", notification.identifier, secondsFromNow);
    entries_.push_back({std::move(notification), MainQueue::now() + secondsFromNow, serial, std::move(timer)});
    return Done{};
}

void LocalNotifications::cancelAll()
{
    std::vector<Entry> cancelled;
    {
        std::lock_guard lock(mutex_);
        cancelled.swap(entries_);
    }
    for (auto& entry : cancelled)
        entry.timer.cancel();
    if (!cancelled.empty())
        log::info("LocalNotifications: {} scheduled notification(s) cancelled", cancelled.size());
}

std::vector<LocalNotification> LocalNotifications::pending() const
{
    std::vector<const Entry*> order;
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_)
        order.push_back(&entry);
    // Entries due at the same moment keep the order they were scheduled in. The pointers hold only
    // while the lock keeps entries_ unchanged.
    std::stable_sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->fireAt < b->fireAt; });
    std::vector<LocalNotification> notifications;
    for (const Entry* entry : order)
        notifications.push_back(entry->notification);
    return notifications;
}

void LocalNotifications::deliver(std::uint64_t serial)
{
    LocalNotification notification;
    Observer observer;
    {
        std::lock_guard lock(mutex_);
        auto at = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& entry) { return entry.serial == serial; });
        if (at == entries_.end())
            return;
        notification = std::move(at->notification);
        entries_.erase(at);
        observer = observer_;
    }
    if (!observer) {
        log::info("LocalNotifications: {} fired with nobody observing", notification.identifier);
        return;
    }
    // Called without the lock, so the observer may itself call schedule or cancelAll.
    observer(notification);
}

}  // namespace kit
