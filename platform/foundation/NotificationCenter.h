#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ObserverSlot.h"
#include "platform/foundation/Value.h"

namespace kit {

struct Notification {
    std::string name;
    // The sender, compared by identity only; null when there is none.
    const void* object = nullptr;
    Value userInfo;
};

// Delivers named notifications to the observers of that name, synchronously on the posting thread,
// in the order they subscribed. Safe to use from several threads; an observer may be removed from
// inside a handler, and a removed observer is not called again, not even by a post under way.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using ObserverToken = std::uint64_t;

    static NotificationCenter& defaultCenter();
    static std::shared_ptr<NotificationCenter> create();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // sender null observes the name from every sender.
    ObserverToken addObserver(std::string name, const void* sender, Handler handler);
    void removeObserver(ObserverToken token);
    void post(const std::string& name, const void* object = nullptr, const Value& userInfo = Value());
    // Told of every post, before its observers, on the posting thread.
    ObserverSlot<const Notification&>& posts() { return posts_; }

private:
    NotificationCenter() = default;

    struct Observer {
        ObserverToken token;
        std::string name;
        const void* sender;
        Handler handler;
        std::atomic<bool> removed{false};
    };

    std::mutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
    ObserverToken nextToken_ = 1;
    ObserverSlot<const Notification&> posts_;
};

}  // namespace kit
