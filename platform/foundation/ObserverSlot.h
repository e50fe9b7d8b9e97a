#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace kit {

// One observer of something that happens anywhere in the process (the app's trace listens this way).
// Setting and notifying are safe from any thread; the observer runs on the notifying thread.
template <typename... Args>
class ObserverSlot {
public:
    using Observer = std::function<void(Args...)>;

    void set(Observer observer)
    {
        std::lock_guard lock(mutex_);
        observer_ = observer ? std::make_shared<Observer>(std::move(observer)) : nullptr;
    }

    void notify(Args... args) const
    {
        std::shared_ptr<Observer> observer;
        {
            std::lock_guard lock(mutex_);
            observer = observer_;
        }
        if (observer)
            (*observer)(std::forward<Args>(args)...);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Observer> observer_;
};

}  // namespace kit
