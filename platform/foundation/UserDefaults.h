#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Plist.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/Value.h"

namespace kit {

// The user's preferences: a persistent domain kept in a plist file, with registered defaults under
// it that live in memory only. Thread-safe: any thread may read and write. Changes are written by
// the object's own serial queue, several changes in a row making one write; synchronize() writes at
// once and the destructor writes what is left. Shared through std::shared_ptr; not copyable.
//
// The persistent domain stays a plist tree, so values JSON cannot hold (data, dates) that are already
// in the file survive untouched when other keys change.
//
// Loading never destroys data: a file that cannot be read or parsed is renamed aside to
// `<name>.corrupt-<YYYYmmdd-HHMMSS>` and `<name>.bak` (the previous good file) is loaded instead. If the
// bad file cannot be renamed, nothing is written to disk during this run.
class UserDefaults {
public:
    // The app's preferences: Paths::configurationDirectory() / "preferences.plist".
    static std::shared_ptr<UserDefaults> standard();
    // Preferences kept in `file`, loaded now. Tests and tools use this; the app uses standard().
    static std::shared_ptr<UserDefaults> open(std::filesystem::path file);

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Merges a dictionary of fallbacks, looked up when the persistent domain lacks a key. Never
    // written to disk. A null member withdraws that key's fallback.
    void registerDefaults(const Value& dictionary);

    std::optional<Value> objectForKey(const std::string& key) const;
    // A null value removes the key; a value holding a null anywhere else is refused and logged.
    void setObject(const std::string& key, const Value& value);
    void removeObjectForKey(const std::string& key);

    // A number gives its integer part, a Boolean 1 or 0, a text its leading decimal number;
    // anything else, or no value, 0.
    int64_t integerForKey(const std::string& key) const;
    void setInteger(const std::string& key, int64_t value);
    // A non-zero number; a text that is YES, yes, true, TRUE or a non-zero number. Otherwise false.
    bool boolForKey(const std::string& key) const;
    void setBool(const std::string& key, bool value);
    // A text, or a number written out as text; nothing for other values.
    std::optional<std::string> stringForKey(const std::string& key) const;

    // Writes pending changes now, from any thread. False when they could not be written, or when
    // saving is off for this run.
    bool synchronize();

    const std::filesystem::path& file() const { return file_; }

private:
    explicit UserDefaults(std::filesystem::path file);

    void load();
    // Under mutex_.
    void markDirty();
    // On queue_.
    bool writeIfDirty();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    PlistNode persistent_;
    Value registered_ = Value::object();
    bool dirty_ = false;
    bool writeScheduled_ = false;
    // Off when a bad file could not be moved aside: writing would destroy it.
    bool persisting_ = true;
    // Last, so it is destroyed first: its pending writes still find every other member alive.
    SerialQueue queue_;
};

}  // namespace kit
