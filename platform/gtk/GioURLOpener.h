#pragma once

#include "platform/ui/URLOpener.h"

namespace kit::gtk {

// Opens addresses in other apps through GIO: the desktop's default handler for the address's scheme,
// launched directly (never through a shell). Local addresses (file:, data:, javascript:, about:,
// blob:, resource:) and those GVfs or a file manager opens as folders (smb:, sftp:, trash:, recent:,
// admin:…) are never handed over. Main thread; answers on the main thread.
class GioURLOpener : public URLOpener {
public:
    bool canOpenURL(const URL& url) override;
    void openURL(const URL& url, std::function<void(bool)> completion) override;

    // The schemes never handed to another app.
    static bool isLocalScheme(const std::string& scheme);
};

}  // namespace kit::gtk
