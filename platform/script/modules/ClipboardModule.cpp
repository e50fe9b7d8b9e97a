#include "platform/script/modules/ClipboardModule.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/script/modules/ModuleArguments.h"
#include "platform/ui/Pasteboard.h"

namespace kit {

std::shared_ptr<ClipboardModule> ClipboardModule::create()
{
    return std::shared_ptr<ClipboardModule>(new ClipboardModule);
}

ClipboardModule::ClipboardModule()
{
    exportMethod({"", "setString:(NSString *)content", false}, [](const ScriptCall& call) {
        const Value& content = call.argument(0);
        if (!content.is_null() && !content.is_string()) {
            log::error("Clipboard.setString: expected a text, got {}; the clipboard is left as it was",
                       moduleArguments::shown(content));
            return;
        }
        MainQueue::async([text = content.is_string() ? content.get<std::string>() : std::string()] {
            Pasteboard::generalPasteboard()->setString(text);
        });
    });
    exportMethod({"", "getString:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                 [](const ScriptCall& call) {
                     MainQueue::async([resolve = call.resolve] {
                         Pasteboard::generalPasteboard()->readString(
                             [resolve](std::optional<std::string> text) { resolve(text.value_or("")); });
                     });
                 });
}

}  // namespace kit
