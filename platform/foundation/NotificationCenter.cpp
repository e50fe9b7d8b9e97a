/*
 * Keeps a list of subscriptions under a mutex and delivers a post from a snapshot of the matching
 * ones. The snapshot shares ownership of each entry, and a removed flag in the entry lets a
 * removal reach deliveries already under way.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace kit {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers that live in other process-wide objects may leave it at exit.
    static NotificationCenter* const center = new NotificationCenter;
    return *center;
}

std::shared_ptr<NotificationCenter> NotificationCenter::create()
{
    // The constructor is private, so make_shared cannot call it.
    return std::shared_ptr<NotificationCenter>(new NotificationCenter);
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(std::string name, const void* sender, Handler handler)
{
    std::lock_guard lock(mutex_);
    auto observer = std::make_shared<Observer>();
    observer->token = nextToken_++;
    observer->name = std::move(name);
    observer->sender = sender;
    observer->handler = std::move(handler);
    observers_.push_back(observer);
    return observer->token;
}

// A token that is unknown or already removed is ignored.
void NotificationCenter::removeObserver(ObserverToken token)
{
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(observers_.begin(), observers_.end(),
                                    [token](const auto& observer) { return observer->token == token; });
    if (found == observers_.end())
        return;
    (*found)->removed.store(true);
    // Erasing alone would not stop a post that has already copied the pointer; the flag set above
    // does.
    observers_.erase(found);
}

// An observer added by a handler misses the post under way, since the list was copied before.
void NotificationCenter::post(const std::string& name, const void* object, const Value& userInfo)
{
    // Handlers run without the lock held, so they may post, subscribe and unsubscribe.
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& observer : observers_) {
            if (observer->name == name && (!observer->sender || observer->sender == object))
                matching.push_back(observer);
        }
    }
    const Notification notification{name, object, userInfo};
    posts_.notify(notification);
    for (const auto& observer : matching) {
        if (!observer->removed.load())
            observer->handler(notification);
    }
}

}  // namespace kit
