#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/Value.h"

namespace kit {

// The bytes behind the script's Blob objects, by blob id, for one bridge: what fetch() answers (the
// Networking module keeps each response body here when the script asked for a blob), what a web
// socket receives when the script asked for blobs, what BlobModule.createFromParts assembles, and
// what FileReaderModule reads back. Shared by those modules; any thread. Bounded in total, so a bundle that never releases its blobs cannot take all
// memory: past the bound the oldest blobs are let go, with a log line.
class BlobStore {
public:
    static constexpr std::size_t maximumTotalBytes = 128 * 1024 * 1024;

    static std::shared_ptr<BlobStore> create() { return std::shared_ptr<BlobStore>(new BlobStore); }
    BlobStore(const BlobStore&) = delete;
    BlobStore& operator=(const BlobStore&) = delete;

    // Keeps the bytes under a new id and gives it.
    std::string store(std::string bytes);
    void store(const std::string& blobId, std::string bytes);
    void release(const std::string& blobId);
    // The bytes a blob descriptor the script holds ({blobId, offset, size}) stands for; none, with
    // one log line naming `label`, when the descriptor is malformed, unknown or out of range.
    std::optional<std::string> resolve(const Value& descriptor, const std::string& label) const;
    // A descriptor for the script: {blobId, offset: 0, size, type, lastModified: 0}.
    static Value descriptor(const std::string& blobId, std::size_t size, const std::string& type);

    // Set by BlobModule.addNetworkingHandler: responses may be answered as blobs.
    void setHandlesNetworking() { handlesNetworking_ = true; }
    bool handlesNetworking() const { return handlesNetworking_; }
    // Set and cleared by BlobModule.addWebSocketHandler and removeWebSocketHandler: the socket's
    // binary messages reach the script as blobs.
    void setHandlesWebSocket(double socketId, bool handles);
    bool handlesWebSocket(double socketId) const;

private:
    BlobStore() = default;
    void evictOverBound();

    mutable std::mutex mutex_;
    std::map<std::string, std::string> blobs_;
    // Ids in the order they were stored, for eviction.
    std::map<std::uint64_t, std::string> order_;
    std::uint64_t next_ = 0;
    std::size_t total_ = 0;
    bool handlesNetworking_ = false;
    std::set<double> webSockets_;
};

}  // namespace kit
