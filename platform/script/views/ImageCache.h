#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/ui/GraphicsBackend.h"

namespace kit {

// Decoded pictures by address, kept in memory up to a budget of decoded bytes (four a pixel); the
// least recently used go first when a new one would pass it, and a picture over the whole budget is
// not kept. Bitmaps are tied to no thread, so any thread may use it.
class ImageCache {
public:
    static constexpr std::size_t defaultBudgetBytes = 32 * 1024 * 1024;

    explicit ImageCache(std::size_t budgetBytes = defaultBudgetBytes) : budget_(budgetBytes) {}
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The picture kept for `uri`, which becomes the most recently used.
    std::optional<GraphicsBackend::Picture> find(const std::string& uri);
    void insert(const std::string& uri, GraphicsBackend::Picture picture);
    bool contains(const std::string& uri) const;
    std::size_t usedBytes() const;

    static std::size_t bytesOf(const GraphicsBackend::Picture& picture);

private:
    struct Entry {
        std::string uri;
        GraphicsBackend::Picture picture;
        std::size_t bytes;
    };

    const std::size_t budget_;
    mutable std::mutex mutex_;
    // Most recently used first.
    std::list<Entry> entries_;
    std::unordered_map<std::string, std::list<Entry>::iterator> byURI_;
    std::size_t used_ = 0;
};

}  // namespace kit
