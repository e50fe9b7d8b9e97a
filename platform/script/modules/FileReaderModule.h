#pragma once

#include <memory>

#include "platform/script/ScriptModule.h"

namespace kit {

class BlobStore;

// NativeModules.FileReaderModule: React Native's FileReader reads a blob's bytes back — as text
// (UTF-8; what is not UTF-8 becomes U+FFFD) or as a data: address with the blob's type. Response.text()
// and .json() of fetch() go this way. A blob that is not there rejects. Per bridge, sharing the
// bridge's BlobStore; module queue.
class FileReaderModule : public ScriptModule {
public:
    static std::shared_ptr<FileReaderModule> create(std::shared_ptr<BlobStore> store);

private:
    explicit FileReaderModule(std::shared_ptr<BlobStore> store);

    const std::shared_ptr<BlobStore> store_;
};

}  // namespace kit
