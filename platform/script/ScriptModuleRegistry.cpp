/*
 * Holds the process-wide list of module factories, one entry per class name, behind a mutex.
 * registerModule() adds or replaces an entry, and modules() returns a copy that callers can walk
 * without the lock.
 */
#include "platform/script/ScriptModuleRegistry.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/Log.h"

namespace kit {
namespace {

// Function-local, so that registrations from other files' static initialisers find it ready.
struct Registry {
    std::mutex mutex;
    std::vector<ScriptModuleRegistry::Entry> entries;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

}  // namespace

void ScriptModuleRegistry::registerModule(std::string className, std::string moduleName, Factory factory)
{
    if (className.empty() || !factory) {
        log::error("Script module registration needs a class name and a factory; got class \"{}\"", className);
        return;
    }
    if (moduleName.empty())
        moduleName = className;
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // Has to run before className is moved into the new entry. Registering a class again
    // overwrites its entry in place, so the list keeps the order of first registration.
    auto found = std::find_if(shared.entries.begin(), shared.entries.end(),
                              [&](const Entry& entry) { return entry.className == className; });
    Entry entry{std::move(className), std::move(moduleName), std::move(factory)};
    if (found != shared.entries.end())
        *found = std::move(entry);
    else
        shared.entries.push_back(std::move(entry));
}

std::vector<ScriptModuleRegistry::Entry> ScriptModuleRegistry::modules()
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    return shared.entries;
}

}  // namespace kit
