#include "platform/script/ScriptModule.h"

#include "platform/foundation/Log.h"

namespace kit {

void ScriptModule::exportMethod(ScriptMethod method, std::function<void(const ScriptCall&)> body)
{
    methods_.push_back(std::move(method));
    bodies_.push_back(std::move(body));
}

void ScriptModule::invoke(size_t index, const ScriptCall& call)
{
    // Calling an empty std::function would throw.
    if (index >= bodies_.size() || !bodies_[index]) {
        log::error("Script module: no method at index {} ({} exported)", index, bodies_.size());
        return;
    }
    bodies_[index](call);
}

void ScriptModule::setBridge(std::weak_ptr<ScriptBridge> bridge)
{
    std::lock_guard lock(bridgeMutex_);
    bridge_ = std::move(bridge);
}

std::shared_ptr<ScriptBridge> ScriptModule::bridge() const
{
    std::lock_guard lock(bridgeMutex_);
    return bridge_.lock();
}

}  // namespace kit
