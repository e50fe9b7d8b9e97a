#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/script/ScriptCall.h"
#include "platform/script/ScriptModule.h"

struct GameModel;

namespace kit {
class ViewController;
}

// The script layer's native commands, in the order the module declares them. The runtime calls them
// on its module queue, never the main thread; those that touch the UI pass their work to the main
// queue. Keeps no state.
class ReactNativeModule : public kit::ScriptModule {
public:
    static std::shared_ptr<ReactNativeModule> create();

    // Opens a game page from the JSON text of its parameters; resolves when the page has gone.
    void pushGameDetailPage(const kit::Value& params, kit::ScriptResolve resolve, kit::ScriptReject reject);
    // The game page for a model, not yet pushed: the modern container when its webViewType is
    // "WKWebView", else the legacy one (also for no model), full screen, calling `back` once it has gone.
    // Main thread.
    static std::shared_ptr<kit::ViewController> gamePageFor(const std::shared_ptr<GameModel>& model,
                                                            std::function<void()> back);
    // Starts push registration with {"appKey": …}.
    void JPushAppKey(const kit::Value& dictionary);
    // Removes Talvenor's own cache directory in the background.
    void clearCache();
    // A one-second toast over the key window.
    void iOSToast(const kit::Value& message);
    // "vertical" or "horizontal", exactly; anything else changes nothing.
    void changeOritentation(const kit::Value& orientation);
    void closeSplashImage();
    void addSplashImage();
    // Starts the captcha check from the JSON text of its configuration. Any other argument starts it
    // with empty values, and the script layer gets "verifygetmsg" with "" at once.
    void verifyView(const kit::Value& configuration);

private:
    ReactNativeModule();
};
