#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Task.h"

namespace kit {

class URLSessionDataTask;

// The transport under the bundle's fetch(): sends each request through the shared URLSession and
// hands its outcome back on the script thread. Owned by the script engine and used on the script
// thread only. Completions find it through a weak reference, so a fetch that ends after the engine
// let go of it calls nothing.
class ScriptFetch : public std::enable_shared_from_this<ScriptFetch> {
public:
    // A finished fetch: the response head as JSON ({status, url, headers: [[name, value], ...]}) and the
    // body as UTF-8 text, or why there is no response.
    struct Outcome {
        std::optional<std::string> failure;
        std::string head;
        std::string body;
    };
    // Runs a task on the script thread, or drops it once that thread is gone. Any thread.
    using Post = std::function<void(Task)>;
    // Script thread.
    using Finished = std::function<void(uint64_t id, const Outcome& outcome)>;

    // The whole body is held in memory before the script sees it, so the session stops taking a longer
    // one (decoded bytes) and the fetch fails.
    static constexpr std::size_t maximumBodyBytes = 20 * 1024 * 1024;

    static std::shared_ptr<ScriptFetch> create(Post post, Finished finished);
    ScriptFetch(const ScriptFetch&) = delete;
    ScriptFetch& operator=(const ScriptFetch&) = delete;

    // Sends the request; `finished` gets its outcome later. A request that cannot be sent gives its
    // reason at once instead, and `finished` is not called. `headersJSON` is [[name, value], ...].
    std::optional<std::string> start(uint64_t id, const std::string& method, const std::string& address,
                                     const std::string& headersJSON, const std::optional<std::string>& body);
    // Cancels every fetch still loading; their outcomes are dropped.
    void cancelAll();

private:
    ScriptFetch(Post post, Finished finished);
    void finish(uint64_t id, const Outcome& outcome);

    const Post post_;
    const Finished finished_;
    std::map<uint64_t, std::shared_ptr<URLSessionDataTask>> loading_;
};

}  // namespace kit
