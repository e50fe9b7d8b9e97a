#pragma once

#include <memory>

#include "platform/foundation/GRef.h"
#include "platform/ui/Pasteboard.h"

typedef struct _GdkClipboard GdkClipboard;

namespace kit::gtk {

// The general pasteboard on the display's clipboard (GdkClipboard), which other apps copy to and paste
// from. Text is read asynchronously, so the main thread never waits for the app that holds it; a read
// that app has not answered within readTimeoutSeconds is given up, so every read completes. Main
// thread; installed by installGtkWebEngine once the display is open.
class GdkPasteboard : public Pasteboard {
public:
    static constexpr double readTimeoutSeconds = 5;

    // None when there is no default display.
    static std::shared_ptr<GdkPasteboard> create();

    void setString(const std::string& text) override;
    void readString(std::function<void(std::optional<std::string>)> completion) override;

private:
    explicit GdkPasteboard(GRef<GdkClipboard> clipboard) : clipboard_(std::move(clipboard)) {}

    const GRef<GdkClipboard> clipboard_;
};

}  // namespace kit::gtk
