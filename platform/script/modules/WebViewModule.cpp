#include "platform/script/modules/WebViewModule.h"

#include "platform/foundation/Log.h"

namespace kit {

std::shared_ptr<WebViewModule> WebViewModule::create()
{
    return std::shared_ptr<WebViewModule>(new WebViewModule);
}

WebViewModule::WebViewModule()
{
    exportMethod({"", "isFileUploadSupported:(RCTPromiseResolveBlock)resolve reject:(RCTPromiseRejectBlock)reject", false},
                 [](const ScriptCall& call) { call.resolve(false); });
    exportMethod({"", "shouldStartLoadWithLockIdentifier:(BOOL)shouldStart lockIdentifier:(double)lockIdentifier", false},
                 [](const ScriptCall& call) {
                     log::debug("RNCWebViewModule: the script's decision {} for navigation {} is not waited for",
                                toJSON(call.argument(0)), toJSON(call.argument(1)));
                 });
}

}  // namespace kit
