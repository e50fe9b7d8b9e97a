#include "platform/script/views/PictureLoader.h"

#include <glib.h>

#include <filesystem>

#include "platform/foundation/DataURL.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/GlobalQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/Utf8Prefix.h"
#include "platform/ui/Image.h"

namespace kit {
namespace {

using Picture = PictureLoader::Picture;

void failLater(std::string why, PictureLoader::Completion done)
{
    GlobalQueue::async([why = std::move(why), done = std::move(done)] { done(Result<Picture>::failure(why)); });
}

void decodeLater(std::string bytes, PictureLoader::Completion done)
{
    GlobalQueue::async([bytes = std::move(bytes), done = std::move(done)] { done(PictureLoader::decode(bytes)); });
}

void fetchFile(const std::string& uri, PictureLoader::Completion done)
{
    char* host = nullptr;
    Unique<char, g_free> path(g_filename_from_uri(uri.c_str(), &host, nullptr));
    const Unique<char, g_free> ownedHost(host);
    if (!path || (host && std::string_view(host) != "localhost")) {
        failLater("the file: address names no file of this machine", std::move(done));
        return;
    }
    GlobalQueue::async([file = std::filesystem::path(path.get()), done = std::move(done)] {
        std::error_code failed;
        if (!std::filesystem::is_regular_file(file, failed)) {
            done(Result<Picture>::failure("there is no such file"));
            return;
        }
        const auto size = std::filesystem::file_size(file, failed);
        if (failed || size > Image::maximumDataBytes) {
            done(Result<Picture>::failure(failed ? "the file cannot be read" : "the file is over the pictures' limit in bytes"));
            return;
        }
        const auto bytes = contentsOfFile(file);
        done(bytes ? PictureLoader::decode(*bytes) : Result<Picture>::failure("the file cannot be read"));
    });
}

void fetchHTTP(const URL& url, const Value& headers, PictureLoader::Completion done)
{
    URLRequest request(url);
    if (headers.is_object())
        for (const auto& [name, value] : headers.items())
            if (value.is_string())
                request.setValue(value.get<std::string>(), name);
    request.maximumBodyBytes = Image::maximumDataBytes;
    // The session's queue is shared by every load, so decoding goes to a worker.
    URLSession::shared()
        ->dataTask(std::move(request),
                   [done = std::move(done)](std::string data, std::optional<HTTPURLResponse> response,
                                            std::optional<URLError> error) {
                       if (error || !response)
                           failLater(error ? error->description : std::string("no response"), done);
                       else if (response->statusCode < 200 || response->statusCode > 299)
                           failLater("the server answered " + std::to_string(response->statusCode), done);
                       else
                           decodeLater(std::move(data), done);
                   })
        ->resume();
}

}  // namespace

std::shared_ptr<PictureLoader> PictureLoader::shared()
{
    static const auto loader = create();
    return loader;
}

std::shared_ptr<PictureLoader> PictureLoader::create(std::size_t cacheBudgetBytes)
{
    return std::shared_ptr<PictureLoader>(new PictureLoader(cacheBudgetBytes));
}

PictureLoader::PictureLoader(std::size_t cacheBudgetBytes)
    : cache_(cacheBudgetBytes)
{
}

std::string PictureLoader::shown(const std::string& uri)
{
    if (isDataURL(uri))
        return "a data: address of " + std::to_string(uri.size()) + " characters";
    if (const auto url = URL::parse(uri))
        return url->forLog();
    return "\"" + utf8Shortened(uri, 120) + "\"";
}

Result<Picture> PictureLoader::decode(const std::string& bytes)
{
    if (bytes.size() > Image::maximumDataBytes)
        return Result<Picture>::failure("the picture is over the pictures' limit in bytes");
    const auto format = Image::formatOf(bytes);
    if (!format)
        return Result<Picture>::failure("the data is no picture this app decodes (PNG, JPEG, GIF, WebP, BMP or TIFF)");
    auto picture = GraphicsBackend::shared()->decodeBitmap(bytes, *format);
    if (!picture || !picture->content)
        return Result<Picture>::failure("the picture could not be decoded, or is over the pictures' bounds");
    return std::move(*picture);
}

void PictureLoader::fetch(const std::string& uri, const Value& headers, Completion done)
{
    if (isDataURL(uri)) {
        GlobalQueue::async([uri, done = std::move(done)] {
            auto contents = decodeDataURL(uri, Image::maximumDataBytes);
            done(contents ? decode(contents.value().bytes)
                          : Result<Picture>::failure("the data: address cannot be read: " + contents.error()));
        });
        return;
    }
    const auto url = URL::parse(uri);
    if (url && url->isHTTP())
        fetchHTTP(*url, headers, std::move(done));
    else if (url && url->scheme() == "file")
        fetchFile(uri, std::move(done));
    else
        failLater("only http, https, data: and file: addresses are shown", std::move(done));
}

void PictureLoader::load(const std::string& uri, const Value& headers, Completion done)
{
    if (!MainQueue::isMainThread()) {
        log::error("image: PictureLoader::load called off the main thread; {} is not loaded", shown(uri));
        return;
    }
    if (auto kept = cache_.find(uri)) {
        done(std::move(*kept));
        return;
    }
    auto& waiting = waiting_[uri];
    waiting.push_back(std::move(done));
    if (waiting.size() > 1)
        return;
    fetch(uri, headers, [weak = weak_from_this(), uri](Result<Picture> picture) {
        MainQueue::async([weak, uri, picture = std::move(picture)] {
            const auto self = weak.lock();
            if (!self)
                return;
            if (picture)
                self->cache_.insert(uri, picture.value());
            const auto found = self->waiting_.find(uri);
            if (found == self->waiting_.end())
                return;
            const auto waiters = std::move(found->second);
            self->waiting_.erase(found);
            for (const auto& waiter : waiters)
                waiter(picture);
        });
    });
}

}  // namespace kit
