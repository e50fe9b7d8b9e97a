#pragma once

#include <memory>

#include "platform/script/ScriptModule.h"

namespace kit {

class BlobStore;
class WebSocketModule;

// NativeModules.BlobModule: React Native's Blob on the native side, which fetch() needs (it reads
// every response as a blob). createFromParts puts blobs and texts together under the id the script
// chose, release lets one go, and addNetworkingHandler lets the Networking module answer with blobs.
// addWebSocketHandler and removeWebSocketHandler turn a web socket's binary messages into blobs and
// back, and sendOverSocket sends a blob's bytes on a socket of the bridge's WebSocketModule. Per
// bridge, sharing the bridge's BlobStore; module queue.
class BlobModule : public ScriptModule {
public:
    static std::shared_ptr<BlobModule> create(std::shared_ptr<BlobStore> store, std::weak_ptr<WebSocketModule> webSockets = {});
    Value constantsToExport() override { return {{"BLOB_URI_SCHEME", "blob"}, {"BLOB_URI_HOST", nullptr}}; }

private:
    BlobModule(std::shared_ptr<BlobStore> store, std::weak_ptr<WebSocketModule> webSockets);
    void createFromParts(const Value& parts, const std::string& blobId);
    void sendOverSocket(const Value& blob, double socketId);

    const std::shared_ptr<BlobStore> store_;
    const std::weak_ptr<WebSocketModule> webSockets_;
};

}  // namespace kit
