#include "platform/script/views/ImageCache.h"

#include <cmath>

namespace kit {

std::size_t ImageCache::bytesOf(const GraphicsBackend::Picture& picture)
{
    const double pixels = std::ceil(std::max(0.0, picture.size.width)) * std::ceil(std::max(0.0, picture.size.height));
    return static_cast<std::size_t>(pixels) * 4;
}

std::optional<GraphicsBackend::Picture> ImageCache::find(const std::string& uri)
{
    std::lock_guard lock(mutex_);
    const auto found = byURI_.find(uri);
    if (found == byURI_.end())
        return std::nullopt;
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->picture;
}

void ImageCache::insert(const std::string& uri, GraphicsBackend::Picture picture)
{
    const std::size_t bytes = bytesOf(picture);
    // Evicted pictures are released outside the lock.
    std::list<Entry> evicted;
    std::lock_guard lock(mutex_);
    if (const auto found = byURI_.find(uri); found != byURI_.end()) {
        used_ -= found->second->bytes;
        evicted.splice(evicted.end(), entries_, found->second);
        byURI_.erase(found);
    }
    if (bytes > budget_)
        return;
    while (!entries_.empty() && used_ + bytes > budget_) {
        used_ -= entries_.back().bytes;
        byURI_.erase(entries_.back().uri);
        evicted.splice(evicted.end(), entries_, std::prev(entries_.end()));
    }
    entries_.push_front({uri, std::move(picture), bytes});
    byURI_[uri] = entries_.begin();
    used_ += bytes;
}

bool ImageCache::contains(const std::string& uri) const
{
    std::lock_guard lock(mutex_);
    return byURI_.count(uri) != 0;
}

std::size_t ImageCache::usedBytes() const
{
    std::lock_guard lock(mutex_);
    return used_;
}

}  // namespace kit
