#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/script/ScriptEventEmitter.h"

namespace kit {

class BlobStore;
class URLSessionDataTask;
struct HTTPURLResponse;
struct URLError;

// NativeModules.Networking: the transport under React Native's XMLHttpRequest and fetch(). Each
// sendRequest gets an id (its callback hears it first), goes through the shared URLSession — with
// its limits (maximumBodyBytes, the session's time bounds), its certificate checks and
// development hosts — and reaches the script as React Native's events: didReceiveNetworkResponse
// [id, status, headers, url], then didReceiveNetworkData [id, body] (text, base64, or a blob
// descriptor when the script asked for a blob and BlobModule handles networking; or the incremental
// and progress events when it asked for updates), then didCompleteNetworkResponse [id, error, timed
// out]. Only http and https are loaded. abortRequest cancels a request; nothing more is heard of it.
// The session keeps no cookies, so clearCookies has none to clear. Per bridge; its methods run on the
// module queue and its events are sent from the session's delegate queue.
class NetworkingModule : public ScriptEventEmitter, public std::enable_shared_from_this<NetworkingModule> {
public:
    static std::shared_ptr<NetworkingModule> create(std::shared_ptr<BlobStore> blobs);
    // An answer's whole body is held in memory before the script sees it, so the session stops taking
    // a longer one (decoded bytes) and the request fails.
    static constexpr std::size_t maximumBodyBytes = 20 * 1024 * 1024;
    std::vector<std::string> supportedEvents() const override
    {
        return {"didSendNetworkData", "didReceiveNetworkResponse", "didReceiveNetworkData",
                "didReceiveNetworkIncrementalData", "didReceiveNetworkDataProgress", "didCompleteNetworkResponse"};
    }

    // Requests still loading. Any thread.
    size_t loadingCount() const;

private:
    struct Request;
    explicit NetworkingModule(std::shared_ptr<BlobStore> blobs);

    void sendRequest(const Value& query, const ScriptCallback& callback);
    // The body the query's data stands for; none, with why, when it cannot be sent.
    std::optional<std::string> bodyOf(const Value& data, std::string& contentType, std::string& failure) const;
    void finish(double id, const Request& request, std::string data, const std::optional<HTTPURLResponse>& response,
                const std::optional<URLError>& error);
    void abortRequest(double id);

    const std::shared_ptr<BlobStore> blobs_;
    std::atomic<double> nextId_{1};
    mutable std::mutex mutex_;
    std::map<double, std::shared_ptr<URLSessionDataTask>> loading_;
};

}  // namespace kit
