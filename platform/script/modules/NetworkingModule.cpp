#include "platform/script/modules/NetworkingModule.h"

#include <glib.h>

#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLSession.h"
#include "platform/script/modules/BlobStore.h"
#include "platform/script/modules/ModuleArguments.h"

namespace kit {

// What a request's answer needs once it arrives.
struct NetworkingModule::Request {
    std::string responseType;
    bool incrementalUpdates = false;
};

namespace {

std::string base64Of(const std::string& bytes)
{
    Unique<char, g_free> text(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return text.get();
}

std::optional<std::string> bytesOfBase64(const std::string& text)
{
    gsize length = 0;
    Unique<guchar, g_free> bytes(g_base64_decode(text.c_str(), &length));
    if (!bytes && !text.empty())
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes.get()), length);
}

Value headersOf(const HTTPURLResponse& response)
{
    Value headers = Value::object();
    for (const auto& [name, value] : response.allHeaderFields.fields())
        headers[name] = value;
    return headers;
}

}  // namespace

std::shared_ptr<NetworkingModule> NetworkingModule::create(std::shared_ptr<BlobStore> blobs)
{
    return std::shared_ptr<NetworkingModule>(new NetworkingModule(std::move(blobs)));
}

NetworkingModule::NetworkingModule(std::shared_ptr<BlobStore> blobs)
    : blobs_(std::move(blobs))
{
    exportMethod({"", "sendRequest:(NSDictionary *)query callback:(RCTResponseSenderBlock)callback", false},
                 [this](const ScriptCall& call) {
                     sendRequest(call.argument(0), call.callbacks.empty() ? ScriptCallback() : call.callbacks[0]);
                 });
    exportMethod({"", "abortRequest:(double)requestID", false}, [this](const ScriptCall& call) {
        if (const auto id = moduleArguments::number(call, 0, "Networking.abortRequest", "the request id"))
            abortRequest(*id);
    });
    exportMethod({"", "clearCookies:(RCTResponseSenderBlock)callback", false},
                 [](const ScriptCall& call) { call.callback(0, Value::array({true})); });
}

size_t NetworkingModule::loadingCount() const
{
    std::lock_guard lock(mutex_);
    return loading_.size();
}

std::optional<std::string> NetworkingModule::bodyOf(const Value& data, std::string& contentType, std::string& failure) const
{
    if (!data.is_object())
        return std::string();
    if (data.contains("string") && data["string"].is_string())
        return data["string"].get<std::string>();
    if (data.contains("base64") && data["base64"].is_string()) {
        auto bytes = bytesOfBase64(data["base64"].get<std::string>());
        if (!bytes)
            failure = "the request's base64 body is not base64";
        return bytes;
    }
    if (data.contains("blob")) {
        auto bytes = blobs_->resolve(data["blob"], "Networking.sendRequest");
        if (!bytes)
            failure = "the request's blob body is not there";
        else if (data["blob"].is_object() && data["blob"].value("type", Value()).is_string())
            contentType = data["blob"]["type"].get<std::string>();
        return bytes;
    }
    if (data.contains("formData")) {
        const Value& parts = data["formData"];
        if (!parts.is_array()) {
            failure = "the request's form data is not a list of parts";
            return std::nullopt;
        }
        Unique<char, g_free> random(g_uuid_string_random());
        const std::string boundary = std::string("----TalvenorFormBoundary") + random.get();
        std::string body;
        for (const auto& part : parts) {
            if (!part.is_object() || !part.contains("string") || !part["string"].is_string()) {
                // Parts naming a file (uri) would read this machine's files on the script's word.
                failure = "only text parts of form data are sent here, not " + moduleArguments::shown(part);
                return std::nullopt;
            }
            body += "--" + boundary + "\r\n";
            if (part.contains("headers") && part["headers"].is_object())
                for (const auto& [name, value] : part["headers"].items())
                    if (value.is_string())
                        body += name + ": " + value.get<std::string>() + "\r\n";
            body += "\r\n" + part["string"].get<std::string>() + "\r\n";
        }
        body += "--" + boundary + "--\r\n";
        contentType = "multipart/form-data; boundary=" + boundary;
        return body;
    }
    if (data.contains("uri")) {
        failure = "a request body read from an address is not sent here";
        return std::nullopt;
    }
    return std::string();
}

void NetworkingModule::sendRequest(const Value& query, const ScriptCallback& callback)
{
    const double id = nextId_.fetch_add(1);
    // The script learns the id before any event of the request can reach it.
    if (callback)
        callback(Value::array({id}));
    const auto fail = [&](const std::string& why) {
        log::error("Networking.sendRequest: {}; request {} fails", why, id);
        sendEventWithName("didCompleteNetworkResponse", Value::array({id, why, false}));
    };
    if (!query.is_object()) {
        fail("expected the request as an object, got " + moduleArguments::shown(query));
        return;
    }
    const Value address = query.value("url", Value());
    auto url = address.is_string() ? URL::parse(address.get<std::string>()) : std::nullopt;
    if (!url) {
        fail("the address " + moduleArguments::shown(address) + " is not a valid absolute URL");
        return;
    }
    if (!url->isHTTP()) {
        fail("only http and https addresses are loaded, not " + url->scheme() + ":");
        return;
    }
    URLRequest request(std::move(*url));
    const Value method = query.value("method", Value("GET"));
    request.method = method.is_string() && !method.get<std::string>().empty() ? method.get<std::string>() : "GET";
    const Value headers = query.value("headers", Value::object());
    if (headers.is_object()) {
        for (const auto& [name, value] : headers.items()) {
            if (value.is_string())
                request.setValue(value.get<std::string>(), name);
            else if (value.is_number())
                request.setValue(toJSON(value), name);
        }
    }
    std::string contentType;
    std::string failure;
    auto body = bodyOf(query.value("data", Value()), contentType, failure);
    if (!body) {
        fail(failure);
        return;
    }
    request.body = std::move(*body);
    if (!contentType.empty() && !request.valueForHTTPHeaderField("Content-Type"))
        request.setValue(contentType, "Content-Type");
    const Value timeout = query.value("timeout", Value(0));
    if (timeout.is_number() && timeout.get<double>() > 0)
        request.timeoutInterval = timeout.get<double>() / 1000;
    request.maximumBodyBytes = maximumBodyBytes;

    Request answer;
    const Value responseType = query.value("responseType", Value("text"));
    answer.responseType = responseType.is_string() ? responseType.get<std::string>() : "text";
    answer.incrementalUpdates = query.value("incrementalUpdates", false) == true;

    auto task = URLSession::shared()->dataTask(
        std::move(request), [weak = weak_from_this(), id, answer](std::string data, std::optional<HTTPURLResponse> response,
                                                                  std::optional<URLError> error) {
            if (auto self = weak.lock())
                self->finish(id, answer, std::move(data), response, error);
        });
    {
        std::lock_guard lock(mutex_);
        loading_[id] = task;
    }
    task->resume();
}

void NetworkingModule::finish(double id, const Request& request, std::string data,
                              const std::optional<HTTPURLResponse>& response, const std::optional<URLError>& error)
{
    {
        std::lock_guard lock(mutex_);
        // An aborted request has already left the list; the script hears nothing more of it.
        if (loading_.erase(id) == 0)
            return;
    }
    if (error || !response) {
        const std::string why = error ? error->description : std::string("no response");
        log::info("Networking: request {} failed: {}", id, why);
        sendEventWithName("didCompleteNetworkResponse",
                          Value::array({id, why, error && error->code == NSURLErrorTimedOut}));
        return;
    }
    sendEventWithName("didReceiveNetworkResponse",
                      Value::array({id, response->statusCode, headersOf(*response), response->url.absoluteString()}));
    const auto size = static_cast<double>(data.size());
    if (request.responseType == "blob" && blobs_->handlesNetworking()) {
        const std::string type = response->valueForHTTPHeaderField("Content-Type").value_or("");
        const size_t length = data.size();
        const std::string blobId = blobs_->store(std::move(data));
        sendEventWithName("didReceiveNetworkData", Value::array({id, BlobStore::descriptor(blobId, length, type)}));
    } else if (request.responseType == "base64" || request.responseType == "blob") {
        if (request.incrementalUpdates)
            sendEventWithName("didReceiveNetworkDataProgress", Value::array({id, size, size}));
        sendEventWithName("didReceiveNetworkData", Value::array({id, base64Of(data)}));
    } else if (request.incrementalUpdates) {
        // The bridge's JSON replaces each byte that is not UTF-8 with U+FFFD on the way.
        sendEventWithName("didReceiveNetworkIncrementalData", Value::array({id, std::move(data), size, size}));
    } else {
        sendEventWithName("didReceiveNetworkData", Value::array({id, std::move(data)}));
    }
    sendEventWithName("didCompleteNetworkResponse", Value::array({id, nullptr, false}));
}

void NetworkingModule::abortRequest(double id)
{
    std::shared_ptr<URLSessionDataTask> task;
    {
        std::lock_guard lock(mutex_);
        auto found = loading_.find(id);
        if (found == loading_.end())
            return;
        task = found->second;
        loading_.erase(found);
    }
    task->cancel();
}

}  // namespace kit
