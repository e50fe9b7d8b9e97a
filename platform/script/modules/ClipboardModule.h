#pragma once

#include <memory>

#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.Clipboard: React Native's Clipboard, on the general pasteboard (kit::Pasteboard: the
// display's clipboard, or the process's own without a display). getString settles with the text the
// pasteboard holds, "" when it holds none; setString replaces it, null with "" as on the phone, and
// anything but a text is refused with a log line. Per bridge; module queue, then the main queue, which
// the script never waits for.
class ClipboardModule : public ScriptModule {
public:
    static std::shared_ptr<ClipboardModule> create();

private:
    ClipboardModule();
};

}  // namespace kit
