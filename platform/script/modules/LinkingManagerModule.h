#pragma once

#include <memory>
#include <string>

#include "platform/script/ScriptEventEmitter.h"

namespace kit {

class URL;

// NativeModules.LinkingManager: React Native's Linking on iOS. openURL and canOpenURL go to the
// application object (kit::Application and its URL opener: GIO's handler for the scheme, launched
// without a shell) on the main queue and settle their promise with what it said. Addresses of this
// machine and of what is inside a page (file:, data:, javascript:, blob:…) are refused before
// anything is asked. getInitialURL answers the address in the launch options, if any; openSettings
// fails, as there is no settings app to open. Per bridge; module queue, then the main queue.
class LinkingManagerModule : public ScriptEventEmitter {
public:
    static std::shared_ptr<LinkingManagerModule> create();
    std::vector<std::string> supportedEvents() const override { return {"url"}; }

    // Whether an address may never be handed to another app, whatever the opener says.
    static bool isLocal(const URL& url);

private:
    LinkingManagerModule();
};

}  // namespace kit
