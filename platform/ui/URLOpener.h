#pragma once

#include <functional>

#include "platform/foundation/URL.h"

namespace kit {

// Hands an address to another app. The GTK backend installs one on the application
// (Application::setURLOpener); tests install recording ones. Called on the main thread.
class URLOpener {
public:
    virtual ~URLOpener() = default;

    // Whether some app would take the address.
    virtual bool canOpenURL(const URL& url) = 0;
    // Opens it; completion(opened) runs once, on the main thread.
    virtual void openURL(const URL& url, std::function<void(bool)> completion) = 0;
};

}  // namespace kit
