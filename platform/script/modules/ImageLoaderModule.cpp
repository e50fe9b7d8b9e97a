#include "platform/script/modules/ImageLoaderModule.h"

#include <glib.h>

#include <filesystem>

#include "platform/foundation/DataURL.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/GlobalQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLSession.h"
#include "platform/script/modules/ModuleArguments.h"
#include "platform/ui/Image.h"

namespace kit {
namespace {

// On a global worker: the picture's size, or why there is none.
Result<Size> sizeOf(const std::string& bytes)
{
    if (!Image::formatOf(bytes))
        return Result<Size>::failure("the data is no picture this app decodes");
    const auto image = Image::withData(bytes);
    if (!image)
        return Result<Size>::failure("the picture could not be decoded");
    return image->size();
}

void decodeLater(std::string bytes, std::function<void(Result<Size>)> done)
{
    GlobalQueue::async([bytes = std::move(bytes), done = std::move(done)] { done(sizeOf(bytes)); });
}

void failLater(std::string why, std::function<void(Result<Size>)> done)
{
    GlobalQueue::async([why = std::move(why), done = std::move(done)] { done(Result<Size>::failure(why)); });
}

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
    if (isDataURL(uri)) {
        auto contents = decodeDataURL(uri, Image::maximumDataBytes);
        if (!contents)
            failLater("the data: address cannot be read: " + contents.error(), std::move(done));
        else
            decodeLater(std::move(contents.value().bytes), std::move(done));
        return;
    }
    auto url = URL::parse(uri);
    if (url && url->isHTTP()) {
        URLRequest request(*url);
        if (headers.is_object())
            for (const auto& [name, value] : headers.items())
                if (value.is_string())
                    request.setValue(value.get<std::string>(), name);
        request.maximumBodyBytes = Image::maximumDataBytes;
        auto task = URLSession::shared()->dataTask(
            std::move(request), [done = std::move(done)](std::string data, std::optional<HTTPURLResponse> response,
                                                         std::optional<URLError> error) {
                if (error || !response)
                    failLater(error ? error->description : std::string("no response"), done);
                else if (response->statusCode < 200 || response->statusCode > 299)
                    failLater("the server answered " + std::to_string(response->statusCode), done);
                else
                    decodeLater(std::move(data), done);
            });
        task->resume();
        return;
    }
    if (url && url->scheme() == "file") {
        Unique<char, g_free> path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
        if (!path) {
            failLater("the file: address names no file", std::move(done));
            return;
        }
        GlobalQueue::async([file = std::filesystem::path(path.get()), done = std::move(done)] {
            std::error_code failed;
            const auto size = std::filesystem::file_size(file, failed);
            if (failed || size > Image::maximumDataBytes) {
                done(Result<Size>::failure(failed ? "the file cannot be read" : "the file is over the pictures' limit"));
                return;
            }
            const auto bytes = contentsOfFile(file);
            done(bytes ? sizeOf(*bytes) : Result<Size>::failure("the file cannot be read"));
        });
        return;
    }
    failLater("only http, https, data: and file: addresses are read", std::move(done));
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
