#include "platform/script/modules/LinkingManagerModule.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URL.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/modules/ModuleArguments.h"
#include "platform/ui/Application.h"

namespace kit {
namespace {

// An address the script gave, parsed; none (with the promise rejected and one log line) otherwise.
std::optional<URL> addressOf(const ScriptCall& call, const char* label)
{
    const Value& given = call.argument(0);
    std::optional<URL> url = given.is_string() ? URL::parse(given.get<std::string>()) : std::nullopt;
    if (!url) {
        log::error("{}: {} is not an address; refused", label, moduleArguments::shown(given));
        if (call.reject)
            call.reject("EUNSPECIFIED", "Invalid URL: " + moduleArguments::shown(given));
    }
    return url;
}

}  // namespace

std::shared_ptr<LinkingManagerModule> LinkingManagerModule::create()
{
    return std::shared_ptr<LinkingManagerModule>(new LinkingManagerModule);
}

bool LinkingManagerModule::isLocal(const URL& url)
{
    // The opener refuses these and what GVfs claims as well; the module refuses them first, so that
    // no opener installed in their place can be handed one.
    static constexpr std::array<std::string_view, 8> local = {"file",  "resource", "data",       "javascript",
                                                              "about", "blob",     "filesystem", "trash"};
    return std::find(local.begin(), local.end(), url.scheme()) != local.end();
}

LinkingManagerModule::LinkingManagerModule()
{
    exportMethod({"", "openURL:(NSURL *)url resolve:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                 [](const ScriptCall& call) {
                     const auto url = addressOf(call, "LinkingManager.openURL");
                     if (!url)
                         return;
                     if (isLocal(*url)) {
                         log::warn("LinkingManager.openURL: {}: addresses are never handed to another app; refused",
                                   url->scheme());
                         call.reject("EUNSPECIFIED", "Unable to open URL: " + url->scheme() + ": addresses are not opened");
                         return;
                     }
                     MainQueue::async([url = *url, resolve = call.resolve, reject = call.reject] {
                         log::info("LinkingManager: {} is handed to the app that opens it", url.forLog());
                         Application::shared().openURL(url, [url, resolve, reject](bool opened) {
                             if (opened)
                                 resolve(true);
                             else
                                 reject("EUNSPECIFIED", "Unable to open URL: " + url.forLog());
                         });
                     });
                 });
    exportMethod({"", "canOpenURL:(NSURL *)url resolve:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                 [](const ScriptCall& call) {
                     const auto url = addressOf(call, "LinkingManager.canOpenURL");
                     if (!url)
                         return;
                     if (isLocal(*url)) {
                         call.resolve(false);
                         return;
                     }
                     MainQueue::async([url = *url, resolve = call.resolve] {
                         resolve(Application::shared().canOpenURL(url));
                     });
                 });
    exportMethod({"", "getInitialURL:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                 [this](const ScriptCall& call) {
                     const auto bridge = this->bridge();
                     const Value options = bridge ? bridge->launchOptions() : Value();
                     const auto found = options.is_object() ? options.find("url") : options.end();
                     if (options.is_object() && found != options.end() && found->is_string())
                         call.resolve(*found);
                     else
                         call.resolve(nullptr);
                 });
    exportMethod({"", "openSettings:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                 [](const ScriptCall& call) {
                     log::info("LinkingManager.openSettings: there is no settings app to open");
                     call.reject("EUNSPECIFIED", "Unable to open the app's settings");
                 });
}

}  // namespace kit
