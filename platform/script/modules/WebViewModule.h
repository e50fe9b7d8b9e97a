#pragma once

#include <memory>

#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.RNCWebViewModule, which react-native-webview's JavaScript needs beside its view: no
// file uploads, and navigations are decided natively (the app's rules for pages), so no decision of
// the script's is waited for. Made per bridge; module queue.
class WebViewModule : public ScriptModule {
public:
    static std::shared_ptr<WebViewModule> create();

private:
    WebViewModule();
};

}  // namespace kit
