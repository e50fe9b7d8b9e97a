#include "platform/script/modules/BlobStore.h"

#include <glib.h>

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/Unique.h"
#include "platform/script/modules/ModuleArguments.h"

namespace kit {

std::string BlobStore::store(std::string bytes)
{
    Unique<char, g_free> id(g_uuid_string_random());
    std::string blobId = id.get();
    store(blobId, std::move(bytes));
    return blobId;
}

void BlobStore::store(const std::string& blobId, std::string bytes)
{
    std::lock_guard lock(mutex_);
    if (auto old = blobs_.find(blobId); old != blobs_.end())
        total_ -= old->second.size();
    total_ += bytes.size();
    blobs_[blobId] = std::move(bytes);
    order_[next_++] = blobId;
    evictOverBound();
}

void BlobStore::evictOverBound()
{
    while (total_ > maximumTotalBytes && !order_.empty()) {
        const std::string oldest = order_.begin()->second;
        order_.erase(order_.begin());
        auto found = blobs_.find(oldest);
        if (found == blobs_.end())
            continue;
        log::warn("Blobs: over {} MB held; the oldest blob ({} bytes) is let go", maximumTotalBytes / (1024 * 1024),
                  found->second.size());
        total_ -= found->second.size();
        blobs_.erase(found);
    }
}

void BlobStore::release(const std::string& blobId)
{
    std::lock_guard lock(mutex_);
    auto found = blobs_.find(blobId);
    if (found == blobs_.end())
        return;
    total_ -= found->second.size();
    blobs_.erase(found);
}

std::optional<std::string> BlobStore::resolve(const Value& descriptor, const std::string& label) const
{
    if (!descriptor.is_object() || !descriptor.contains("blobId") || !descriptor["blobId"].is_string()) {
        log::error("{}: expected a blob ({{blobId, offset, size}}), got {}", label, moduleArguments::shown(descriptor));
        return std::nullopt;
    }
    const auto number = [&](const char* key, double fallback) {
        const auto found = descriptor.find(key);
        return found != descriptor.end() && found->is_number() ? found->get<double>() : fallback;
    };
    std::lock_guard lock(mutex_);
    const auto found = blobs_.find(descriptor["blobId"].get<std::string>());
    if (found == blobs_.end()) {
        log::error("{}: there is no blob {} (released, or never made here)", label, descriptor["blobId"].get<std::string>());
        return std::nullopt;
    }
    const double size = static_cast<double>(found->second.size());
    const double offset = number("offset", 0);
    const double length = number("size", size - offset);
    if (!(offset >= 0) || !(length >= 0) || offset + length > size) {
        log::error("{}: bytes {} to {} are outside blob {} of {} bytes", label, offset, offset + length,
                   found->first, found->second.size());
        return std::nullopt;
    }
    return found->second.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
}

Value BlobStore::descriptor(const std::string& blobId, std::size_t size, const std::string& type)
{
    return {{"blobId", blobId}, {"offset", 0}, {"size", size}, {"type", type}, {"lastModified", 0}};
}

void BlobStore::setHandlesWebSocket(double socketId, bool handles)
{
    std::lock_guard lock(mutex_);
    if (handles)
        webSockets_.insert(socketId);
    else
        webSockets_.erase(socketId);
}

bool BlobStore::handlesWebSocket(double socketId) const
{
    std::lock_guard lock(mutex_);
    return webSockets_.contains(socketId);
}

}  // namespace kit
