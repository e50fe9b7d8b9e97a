#include "platform/script/modules/BlobModule.h"

#include "platform/foundation/Log.h"
#include "platform/script/modules/BlobStore.h"
#include "platform/script/modules/ModuleArguments.h"
#include "platform/script/modules/WebSocketModule.h"

namespace kit {

std::shared_ptr<BlobModule> BlobModule::create(std::shared_ptr<BlobStore> store, std::weak_ptr<WebSocketModule> webSockets)
{
    return std::shared_ptr<BlobModule>(new BlobModule(std::move(store), std::move(webSockets)));
}

BlobModule::BlobModule(std::shared_ptr<BlobStore> store, std::weak_ptr<WebSocketModule> webSockets)
    : store_(std::move(store))
    , webSockets_(std::move(webSockets))
{
    exportMethod({"", "addNetworkingHandler", false}, [this](const ScriptCall&) { store_->setHandlesNetworking(); });
    for (const bool handles : {true, false}) {
        const std::string name = handles ? "addWebSocketHandler" : "removeWebSocketHandler";
        exportMethod({name, name + ":(double)socketID", false}, [this, handles, label = "BlobModule." + name](const ScriptCall& call) {
            if (const auto id = moduleArguments::number(call, 0, label, "the socket id"))
                store_->setHandlesWebSocket(*id, handles);
        });
    }
    exportMethod({"", "sendOverSocket:(NSDictionary *)blob socketID:(double)socketID", false}, [this](const ScriptCall& call) {
        if (const auto id = moduleArguments::number(call, 1, "BlobModule.sendOverSocket", "the socket id"))
            sendOverSocket(call.argument(0), *id);
    });
    exportMethod({"", "createFromParts:(NSArray *)parts withId:(NSString *)blobId", false}, [this](const ScriptCall& call) {
        const auto blobId = moduleArguments::text(call, 1, "BlobModule.createFromParts", "the blob id");
        if (blobId)
            createFromParts(call.argument(0), *blobId);
    });
    exportMethod({"", "release:(NSString *)blobId", false}, [this](const ScriptCall& call) {
        if (const auto blobId = moduleArguments::text(call, 0, "BlobModule.release", "the blob id"))
            store_->release(*blobId);
    });
}

void BlobModule::createFromParts(const Value& parts, const std::string& blobId)
{
    if (!parts.is_array()) {
        log::error("BlobModule.createFromParts: expected a list of parts, got {}; no blob made", moduleArguments::shown(parts));
        return;
    }
    std::string bytes;
    for (const auto& part : parts) {
        const Value type = part.is_object() ? part.value("type", Value()) : Value();
        const Value data = part.is_object() ? part.value("data", Value()) : Value();
        if (type == "string" && data.is_string()) {
            bytes += data.get<std::string>();
        } else if (type == "blob") {
            const auto piece = store_->resolve(data, "BlobModule.createFromParts");
            if (!piece)
                return;
            bytes += *piece;
        } else {
            log::error("BlobModule.createFromParts: {} is neither a text nor a blob part; no blob made",
                       moduleArguments::shown(part));
            return;
        }
        if (bytes.size() > BlobStore::maximumTotalBytes) {
            log::error("BlobModule.createFromParts: the parts come to over {} bytes; no blob made", BlobStore::maximumTotalBytes);
            return;
        }
    }
    store_->store(blobId, std::move(bytes));
}

void BlobModule::sendOverSocket(const Value& blob, double socketId)
{
    auto bytes = store_->resolve(blob, "BlobModule.sendOverSocket");
    if (!bytes)
        return;
    if (const auto webSockets = webSockets_.lock())
        webSockets->sendBytes(socketId, std::move(*bytes), "BlobModule.sendOverSocket");
    else
        log::warn("BlobModule.sendOverSocket: this bridge has no web sockets; the blob is not sent");
}

}  // namespace kit
