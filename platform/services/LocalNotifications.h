#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Timer.h"
#include "platform/services/LocalNotification.h"

namespace kit {

// The local-notification centre: notifications scheduled to fire some seconds from now on the main
// queue's clock, handed on delivery to the observer (the app's push handling) on the main thread.
// A notification scheduled under an identifier already pending replaces it. Any thread.
class LocalNotifications : public std::enable_shared_from_this<LocalNotifications> {
public:
    // The process's centre.
    static const std::shared_ptr<LocalNotifications>& shared();
    static std::shared_ptr<LocalNotifications> create();
    LocalNotifications(const LocalNotifications&) = delete;
    LocalNotifications& operator=(const LocalNotifications&) = delete;

    using Observer = std::function<void(const LocalNotification&)>;
    void setObserver(Observer observer);

    // Fails, with a log line, for an empty identifier or a delay that is negative or not a number.
    Status schedule(LocalNotification notification, double secondsFromNow);
    void cancelAll();
    // Those not yet delivered, in the order they will fire.
    std::vector<LocalNotification> pending() const;

private:
    LocalNotifications() = default;
    void deliver(std::uint64_t serial);

    struct Entry {
        LocalNotification notification;
        double fireAt;
        std::uint64_t serial;
        Timer timer;
    };

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    Observer observer_;
    std::uint64_t nextSerial_ = 0;
};

}  // namespace kit
