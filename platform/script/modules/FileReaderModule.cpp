#include "platform/script/modules/FileReaderModule.h"

#include <glib.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Unique.h"
#include "platform/script/modules/BlobStore.h"

namespace kit {

std::shared_ptr<FileReaderModule> FileReaderModule::create(std::shared_ptr<BlobStore> store)
{
    return std::shared_ptr<FileReaderModule>(new FileReaderModule(std::move(store)));
}

FileReaderModule::FileReaderModule(std::shared_ptr<BlobStore> store)
    : store_(std::move(store))
{
    exportMethod({"", "readAsText:(NSDictionary *)blob encoding:(NSString *)encoding resolve:(ScriptResolve)resolve "
                      "reject:(ScriptReject)reject",
                  false},
                 [this](const ScriptCall& call) {
                     const Value& encoding = call.argument(1);
                     if (encoding.is_string() && g_ascii_strcasecmp(encoding.get<std::string>().c_str(), "utf-8") != 0
                         && g_ascii_strcasecmp(encoding.get<std::string>().c_str(), "utf8") != 0)
                         log::warn("FileReaderModule.readAsText: only UTF-8 is read here, not {}; read as UTF-8",
                                   encoding.get<std::string>());
                     const auto bytes = store_->resolve(call.argument(0), "FileReaderModule.readAsText");
                     if (!bytes) {
                         call.reject("EUNSPECIFIED", "The blob is not there to read");
                         return;
                     }
                     // The bridge's JSON replaces each byte that is not UTF-8 with U+FFFD on the way.
                     call.resolve(*bytes);
                 });
    exportMethod({"", "readAsDataURL:(NSDictionary *)blob resolve:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                 [this](const ScriptCall& call) {
                     const auto bytes = store_->resolve(call.argument(0), "FileReaderModule.readAsDataURL");
                     if (!bytes) {
                         call.reject("EUNSPECIFIED", "The blob is not there to read");
                         return;
                     }
                     const Value& blob = call.argument(0);
                     const auto type = blob.value("type", Value());
                     Unique<char, g_free> base64(
                         g_base64_encode(reinterpret_cast<const guchar*>(bytes->data()), bytes->size()));
                     call.resolve("data:" + (type.is_string() && !type.get<std::string>().empty() ? type.get<std::string>()
                                                                                                   : std::string("application/octet-stream"))
                                  + ";base64," + base64.get());
                 });
}

}  // namespace kit
