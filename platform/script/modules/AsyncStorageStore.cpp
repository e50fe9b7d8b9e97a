#include "platform/script/modules/AsyncStorageStore.h"

#include <system_error>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Utf8Prefix.h"
#include "platform/foundation/Value.h"

namespace kit {
namespace {

// What a store file held: its entries, or why there are none (nothing for a missing file).
Result<std::map<std::string, std::string>> readEntries(const std::filesystem::path& file, bool& missing)
{
    using Entries = std::map<std::string, std::string>;
    std::error_code error;
    missing = std::filesystem::symlink_status(file, error).type() == std::filesystem::file_type::not_found;
    if (missing)
        return Entries{};
    const auto bytes = contentsOfFile(file);
    if (!bytes)
        return Result<Entries>::failure("it cannot be read");
    auto parsed = parseJSON(*bytes);
    if (!parsed)
        return Result<Entries>::failure("it is not JSON: " + parsed.error());
    if (!parsed.value().is_object())
        return Result<Entries>::failure("it does not hold a JSON object");
    Entries entries;
    for (auto& [key, value] : parsed.value().items()) {
        if (!value.is_string())
            return Result<Entries>::failure(fmt::format("the value of \"{}\" is not a text", utf8Shortened(key, 80)));
        entries.emplace(key, value.get<std::string>());
    }
    return entries;
}

std::size_t bytesOf(const std::map<std::string, std::string>& entries)
{
    std::size_t total = 0;
    for (const auto& [key, value] : entries)
        total += key.size() + value.size();
    return total;
}

// RCTMergeRecursive's rule: objects on both sides merge, anything else is replaced.
void mergeInto(Value& destination, const Value& source)
{
    for (const auto& [key, value] : source.items()) {
        auto found = destination.find(key);
        if (value.is_object() && found != destination.end() && found->is_object())
            mergeInto(*found, value);
        else
            destination[key] = value;
    }
}

// The JSON object a text holds, or why it holds none.
Result<Value> objectIn(const std::string& text)
{
    auto parsed = parseJSON(text);
    if (!parsed)
        return parsed;
    if (!parsed.value().is_object())
        return Result<Value>::failure("it is not a JSON object");
    return parsed;
}

std::string shownKey(const std::string& key)
{
    return utf8Shortened(key, 80);
}

}  // namespace

std::shared_ptr<AsyncStorageStore> AsyncStorageStore::standard()
{
    static const std::shared_ptr<AsyncStorageStore> store =
        open(Paths::dataDirectory() / "async-storage" / "manifest.json");
    return store;
}

std::shared_ptr<AsyncStorageStore> AsyncStorageStore::open(std::filesystem::path file, std::size_t maximumTotalBytes)
{
    return std::shared_ptr<AsyncStorageStore>(new AsyncStorageStore(std::move(file), maximumTotalBytes));
}

AsyncStorageStore::AsyncStorageStore(std::filesystem::path file, std::size_t maximumTotalBytes)
    : file_(std::move(file))
    , maximumTotalBytes_(maximumTotalBytes)
{
}

AsyncStorageStore::Entries& AsyncStorageStore::entries()
{
    if (!entries_)
        load();
    return *entries_;
}

void AsyncStorageStore::load()
{
    entries_.emplace();
    // Only a temporary is lost to a crash between writing and renaming; the file itself is whole.
    AtomicFile::removeLeftovers(file_);
    bool missing = false;
    auto read = readEntries(file_, missing);
    if (read) {
        entries_ = std::move(read).value();
        totalBytes_ = bytesOf(*entries_);
        return;
    }
    auto aside = AtomicFile::moveAside(file_);
    if (aside) {
        log::warn("AsyncStorage: {} is unreadable or corrupt ({}); moved it aside to {} and started empty",
                  file_.string(), read.error(), aside.value().string());
        return;
    }
    notWritable_ = fmt::format("AsyncStorage's file {} is unreadable or corrupt and {}; nothing is written until "
                               "it is moved away",
                               file_.string(), aside.error());
    log::error("{}", *notWritable_);
}

std::vector<std::optional<std::string>> AsyncStorageStore::values(const std::vector<std::string>& keys)
{
    std::lock_guard lock(mutex_);
    const auto& held = entries();
    std::vector<std::optional<std::string>> found;
    found.reserve(keys.size());
    for (const auto& key : keys) {
        const auto entry = held.find(key);
        found.push_back(entry == held.end() ? std::nullopt : std::optional<std::string>(entry->second));
    }
    return found;
}

std::vector<std::string> AsyncStorageStore::allKeys()
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    for (const auto& [key, value] : entries())
        keys.push_back(key);
    return keys;
}

std::size_t AsyncStorageStore::totalBytes()
{
    std::lock_guard lock(mutex_);
    entries();
    return totalBytes_;
}

AsyncStorageStore::Failures AsyncStorageStore::set(const Pairs& pairs)
{
    std::lock_guard lock(mutex_);
    Entries changed = entries();
    for (const auto& [key, value] : pairs)
        changed.insert_or_assign(key, value);
    return replaceWith(std::move(changed));
}

AsyncStorageStore::Failures AsyncStorageStore::merge(const Pairs& pairs)
{
    std::lock_guard lock(mutex_);
    Entries changed = entries();
    Failures failures;
    for (const auto& [key, value] : pairs) {
        const auto existing = changed.find(key);
        if (existing == changed.end()) {
            changed.emplace(key, value);
            continue;
        }
        auto merged = objectIn(existing->second);
        if (!merged) {
            failures.push_back({key, fmt::format("Cannot merge into the value of \"{}\": {}", shownKey(key), merged.error())});
            continue;
        }
        const auto incoming = objectIn(value);
        if (!incoming) {
            failures.push_back({key, fmt::format("Cannot merge the new value of \"{}\": {}", shownKey(key), incoming.error())});
            continue;
        }
        mergeInto(merged.value(), incoming.value());
        existing->second = toJSON(merged.value());
    }
    auto written = replaceWith(std::move(changed));
    failures.insert(failures.end(), written.begin(), written.end());
    return failures;
}

AsyncStorageStore::Failures AsyncStorageStore::remove(const std::vector<std::string>& keys)
{
    std::lock_guard lock(mutex_);
    Entries changed = entries();
    for (const auto& key : keys)
        changed.erase(key);
    return replaceWith(std::move(changed));
}

Status AsyncStorageStore::clear()
{
    std::lock_guard lock(mutex_);
    entries();
    auto failures = replaceWith({});
    if (!failures.empty())
        return Status::failure(failures.front().message);
    return Done{};
}

AsyncStorageStore::Failures AsyncStorageStore::replaceWith(Entries changed)
{
    if (changed == *entries_)
        return {};
    if (notWritable_)
        return {{std::nullopt, *notWritable_}};
    const std::size_t total = bytesOf(changed);
    // A store already past the bound (a smaller bound than before) may still shrink.
    if (total > maximumTotalBytes_ && total > totalBytes_) {
        const auto message = fmt::format("AsyncStorage is full: this write would bring it to {} bytes, past its limit "
                                         "of {} bytes; nothing of it was written",
                                         total, maximumTotalBytes_);
        log::warn("{}", message);
        return {{std::nullopt, message}};
    }
    Status written = Paths::createPrivateDirectory(file_.parent_path());
    if (written) {
        Value object = Value::object();
        for (const auto& [key, value] : changed)
            object[key] = value;
        written = AtomicFile::write(file_, toJSON(object), false);
    }
    if (!written) {
        const auto message = "AsyncStorage could not save its file, so nothing of this write was kept: " + written.error();
        log::error("{}", message);
        return {{std::nullopt, message}};
    }
    entries_ = std::move(changed);
    totalBytes_ = total;
    return {};
}

}  // namespace kit
