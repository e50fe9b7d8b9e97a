#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/script/ScriptCall.h"
#include "platform/script/ScriptModule.h"

class PageOpener;

// The script layer's native commands, in the order the module declares them. The runtime calls them
// on its module queue, never the main thread; those that touch the UI pass their work to the main
// queue. Keeps no state.
class ReactNativeModule : public kit::ScriptModule {
public:
    static std::shared_ptr<ReactNativeModule> create();
    // What pushGameDetailPage and verifyView open their pages with; the app gives it once at start.
    // Main thread.
    static void setPageOpener(std::shared_ptr<PageOpener> opener);

    // Opens a game page from the JSON text of its parameters; resolves when the page has gone.
    void pushGameDetailPage(const kit::Value& params, kit::ScriptResolve resolve, kit::ScriptReject reject);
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
