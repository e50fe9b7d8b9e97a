#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/script/views/ImageCache.h"
#include "platform/ui/GraphicsBackend.h"

namespace kit {

// Reads the pictures of the script's image views and keeps them decoded. An address is http(s)
// (through the shared URLSession, with its certificate checks and within Image's limit in bytes), data:
// or file:// (a file of this machine, as the bundle's own pictures are); any other scheme is refused.
// Reading, and decoding through the graphics backend within Image's bounds, happen off the main thread;
// the decoded picture is kept in an ImageCache by address. Loads of an address already under way wait
// for that one. One shared by the views of every bridge; load() on the main thread only.
class PictureLoader : public std::enable_shared_from_this<PictureLoader> {
public:
    using Picture = GraphicsBackend::Picture;
    using Completion = std::function<void(Result<Picture>)>;

    static std::shared_ptr<PictureLoader> shared();
    static std::shared_ptr<PictureLoader> create(std::size_t cacheBudgetBytes = ImageCache::defaultBudgetBytes);
    virtual ~PictureLoader() = default;
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // The picture at `uri`: a kept one at once, before load returns; otherwise `done` runs later on the
    // main queue, exactly once, with the picture or why there is none (never, when the loader has gone
    // meanwhile). `headers` (an object of texts, or null) go with an http(s) request.
    virtual void load(const std::string& uri, const Value& headers, Completion done);

    ImageCache& cache() { return cache_; }

    // Reads and decodes the picture at `uri`, bypassing any cache; `done` runs on a global worker or
    // the URL session's queue. Any thread.
    static void fetch(const std::string& uri, const Value& headers, Completion done);
    // The bytes of a picture file decoded, within Image's bounds. Any thread.
    static Result<Picture> decode(const std::string& bytes);
    // How a log line shows the address: without query values for a URL, by its length for data:.
    static std::string shown(const std::string& uri);

protected:
    explicit PictureLoader(std::size_t cacheBudgetBytes);

private:
    ImageCache cache_;
    // Main thread: the loads waiting for each address being read.
    std::unordered_map<std::string, std::vector<Completion>> waiting_;
};

}  // namespace kit
