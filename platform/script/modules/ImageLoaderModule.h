#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/script/ScriptModule.h"
#include "platform/ui/Geometry.h"

namespace kit {

// NativeModules.ImageLoader: React Native's Image.getSize, getSizeWithHeaders, prefetch and
// queryCache. A picture is read and decoded as the image views read theirs (PictureLoader::fetch:
// http(s), data: and file:// addresses, Image's limits in bytes and pixels, never on the main thread);
// its size comes back in pixels. Nothing is kept in a cache here, so queryCache answers an
// empty object. Per bridge; its methods run on the module queue and settle from the worker.
class ImageLoaderModule : public ScriptModule {
public:
    static std::shared_ptr<ImageLoaderModule> create();
    Value constantsToExport() override { return Value::object(); }

    // Reads and decodes the picture at `uri`, then calls `done` with its size or why not, off the main
    // thread. `headers` (an object of texts, or null) go with an http(s) request.
    static void loadSize(const std::string& uri, const Value& headers, std::function<void(Result<Size>)> done);

private:
    ImageLoaderModule();
};

}  // namespace kit
