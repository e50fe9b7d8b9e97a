#pragma once

#include <memory>

#include "platform/script/ScriptModule.h"

namespace kit {

class BlobStore;

// NativeModules.BlobModule: React Native's Blob on the native side, which fetch() needs (it reads
// every response as a blob). createFromParts puts blobs and texts together under the id the script
// chose, release lets one go, and addNetworkingHandler lets the Networking module answer with blobs.
// There are no web sockets here, so their three methods say so and do nothing. Per bridge, sharing
// the bridge's BlobStore; module queue.
class BlobModule : public ScriptModule {
public:
    static std::shared_ptr<BlobModule> create(std::shared_ptr<BlobStore> store);
    Value constantsToExport() override { return {{"BLOB_URI_SCHEME", "blob"}, {"BLOB_URI_HOST", nullptr}}; }

private:
    explicit BlobModule(std::shared_ptr<BlobStore> store);
    void createFromParts(const Value& parts, const std::string& blobId);

    const std::shared_ptr<BlobStore> store_;
};

}  // namespace kit
