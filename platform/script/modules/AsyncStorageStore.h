#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"

namespace kit {

// What RNCAsyncStorage keeps for the script: text keys to text values, in one file (a JSON object of
// texts) that outlives the program. Each write replaces the file whole through AtomicFile, so a reader
// and the next start find the store as it was before the write or after it, never in between; the
// store in memory changes only once its file has. No backup copy is kept, so that a value the script
// removed (a member's token) is gone from the disk with it. A file that cannot be read or is not such
// an object is logged and moved aside (`<name>.corrupt-<stamp>`), and the store starts empty; when it
// cannot be moved aside, every write of the run fails, so that it is never written over.
//
// Loaded on first use. Thread-safe: each operation holds the store for its whole run, so a merge reads
// and writes without another write in between. Shared through std::shared_ptr; not copyable.
class AsyncStorageStore {
public:
    // The bound of the whole store, keys and values together, in bytes of UTF-8: Android's default.
    static constexpr std::size_t defaultMaximumTotalBytes = 6 * 1024 * 1024;

    // Why a key, or a whole write (no key), was not done.
    struct Failure {
        std::optional<std::string> key;
        std::string message;
    };
    using Failures = std::vector<Failure>;
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // The app's store, Paths::dataDirectory() / "async-storage" / "manifest.json": one per process,
    // shared by every bridge, so that a reloaded bundle finds what the last one kept.
    static std::shared_ptr<AsyncStorageStore> standard();
    // A store kept in `file`. Tests and tools use this; the app uses standard().
    static std::shared_ptr<AsyncStorageStore> open(std::filesystem::path file,
                                                   std::size_t maximumTotalBytes = defaultMaximumTotalBytes);

    AsyncStorageStore(const AsyncStorageStore&) = delete;
    AsyncStorageStore& operator=(const AsyncStorageStore&) = delete;

    // One value per key, in order; none for a key the store does not hold.
    std::vector<std::optional<std::string>> values(const std::vector<std::string>& keys);
    std::vector<std::string> allKeys();
    // The bytes the keys and values take together, as the bound counts them.
    std::size_t totalBytes();

    // Each write is one replacement of the file, done whole or not at all: a write that would take
    // the store past its bound, or whose file could not be replaced, leaves every key as it was and
    // gives one failure without a key. A later pair of the same key wins.
    Failures set(const Pairs& pairs);
    // Merges each value (JSON text) into the key's value as RNCAsyncStorage does: when both are JSON
    // objects, members that are objects on both sides are merged in turn and any other member of the
    // new value replaces the old one; a key without a value takes the new text as it is. A key whose
    // old or new value is not a JSON object fails alone; the others are written together.
    Failures merge(const Pairs& pairs);
    Failures remove(const std::vector<std::string>& keys);
    Status clear();

    const std::filesystem::path& file() const { return file_; }

private:
    using Entries = std::map<std::string, std::string>;

    AsyncStorageStore(std::filesystem::path file, std::size_t maximumTotalBytes);

    // Under mutex_.
    Entries& entries();
    void load();
    // Writes `changed` as the new store and takes it: one failure (and nothing taken) when it is
    // over the bound while growing, or when the file could not be replaced.
    Failures replaceWith(Entries changed);

    const std::filesystem::path file_;
    const std::size_t maximumTotalBytes_;
    std::mutex mutex_;
    std::optional<Entries> entries_;
    std::size_t totalBytes_ = 0;
    // Set when a bad file could not be moved aside: why nothing is written during this run.
    std::optional<std::string> notWritable_;
};

}  // namespace kit
