#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/URLError.h"

namespace kit {

// A bundle that a development server makes (Metro's, as `talvenor bundle serve` runs it), fetched whole
// with the shared URL session, off the main thread. While the server cannot be reached it says so once
// in the log, asks again every second until the server answers, and says when it does. An answer
// that is not a bundle (Metro's build error, an entry it cannot find) is delivered as a failure.
// Made on the main thread by the bridge that owns it; once it is gone, retries stop. `delivered`
// runs once, on the URL session's delegate queue (at once, for a location that is no address).
class ServerBundle : public std::enable_shared_from_this<ServerBundle> {
public:
    using Delivered = std::function<void(Result<std::string> source)>;

    // Whether a bundle location names a server's bundle (http or https) rather than a file.
    static bool isServerLocation(const std::string& location);
    static std::shared_ptr<ServerBundle> load(std::string url, Delivered delivered);
    ServerBundle(const ServerBundle&) = delete;
    ServerBundle& operator=(const ServerBundle&) = delete;

    // The server's own address, scheme, host and port, as log lines name it.
    static std::string serverOf(const std::string& url);

private:
    ServerBundle(std::string url, Delivered delivered);
    void fetch();
    void answered(std::string data, const std::optional<HTTPURLResponse>& response, const std::optional<URLError>& error);

    const std::string url_;
    const Delivered delivered_;
    // Delegate queue alone: whether the log has said the server cannot be reached.
    bool saidUnreachable_ = false;
};

}  // namespace kit
