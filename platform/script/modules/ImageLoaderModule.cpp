#include "platform/script/modules/ImageLoaderModule.h"

#include "platform/foundation/Log.h"
#include "platform/script/modules/ModuleArguments.h"
#include "platform/script/views/PictureLoader.h"

namespace kit {
namespace {

// A promise method taking an address first: the address, or none after rejecting.
std::optional<std::string> uriOf(const ScriptCall& call, const char* label)
{
    auto uri = moduleArguments::text(call, 0, label, "the picture's address");
    if (!uri && call.reject)
        call.reject("E_INVALID_URI", "expected the picture's address as a text");
    return uri;
}

}  // namespace

std::shared_ptr<ImageLoaderModule> ImageLoaderModule::create()
{
    return std::shared_ptr<ImageLoaderModule>(new ImageLoaderModule);
}

void ImageLoaderModule::loadSize(const std::string& uri, const Value& headers, std::function<void(Result<Size>)> done)
{
    // The image views' own reading and decoding, with their schemes, limits and checks.
    PictureLoader::fetch(uri, headers, [done = std::move(done)](Result<PictureLoader::Picture> picture) {
        done(picture ? Result<Size>(picture.value().size) : Result<Size>::failure(picture.error()));
    });
}

ImageLoaderModule::ImageLoaderModule()
{
    exportMethod({"", "getSize:(NSString *)uri resolve:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                 [](const ScriptCall& call) {
                     const auto uri = uriOf(call, "ImageLoader.getSize");
                     if (!uri)
                         return;
                     loadSize(*uri, nullptr, [call, shown = moduleArguments::shown(*uri)](Result<Size> size) {
                         if (!size) {
                             log::warn("ImageLoader.getSize {}: {}", shown, size.error());
                             call.reject("E_GET_SIZE_FAILURE", size.error());
                             return;
                         }
                         call.resolve(Value::array({size.value().width, size.value().height}));
                     });
                 });
    exportMethod({"", "getSizeWithHeaders:(NSString *)uri headers:(NSDictionary *)headers resolve:(ScriptResolve)resolve "
                      "reject:(ScriptReject)reject",
                  false},
                 [](const ScriptCall& call) {
                     const auto uri = uriOf(call, "ImageLoader.getSizeWithHeaders");
                     if (!uri)
                         return;
                     loadSize(*uri, call.argument(1), [call, shown = moduleArguments::shown(*uri)](Result<Size> size) {
                         if (!size) {
                             log::warn("ImageLoader.getSizeWithHeaders {}: {}", shown, size.error());
                             call.reject("E_GET_SIZE_FAILURE", size.error());
                             return;
                         }
                         call.resolve(Value{{"width", size.value().width}, {"height", size.value().height}});
                     });
                 });
    const auto prefetch = [](const char* label) {
        return [label](const ScriptCall& call) {
            const auto uri = uriOf(call, label);
            if (!uri)
                return;
            loadSize(*uri, nullptr, [call, label, shown = moduleArguments::shown(*uri)](Result<Size> size) {
                if (!size) {
                    log::warn("{} {}: {}", label, shown, size.error());
                    call.reject("E_PREFETCH_FAILURE", size.error());
                    return;
                }
                call.resolve(true);
            });
        };
    };
    exportMethod({"", "prefetchImage:(NSString *)uri resolve:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                 prefetch("ImageLoader.prefetchImage"));
    exportMethod({"", "prefetchImageWithMetadata:(NSString *)uri queryRootName:(NSString *)queryRootName "
                      "rootTag:(double)rootTag resolve:(ScriptResolve)resolve reject:(ScriptReject)reject",
                  false},
                 prefetch("ImageLoader.prefetchImageWithMetadata"));
    exportMethod({"", "queryCache:(NSArray *)uris resolve:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                 [](const ScriptCall& call) { call.resolve(Value::object()); });
}

}  // namespace kit
