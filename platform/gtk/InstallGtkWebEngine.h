#pragma once

#include <memory>

#include "platform/foundation/DevelopmentCertificateHosts.h"
#include "platform/foundation/Result.h"
#include "platform/gtk/GtkWebEngineOptions.h"

namespace kit::gtk {

class GtkHostWindow;

// Opens the display (GTK), then installs the WebKitGTK engine behind kit's web views
// (kit::WebEngine::install), the GIO opener of other apps on the application
// (Application::setURLOpener) and the display's clipboard as the general pasteboard
// (Pasteboard::setGeneralPasteboard). Without a display it installs nothing and fails with one
// sentence saying what to do. Main thread, once, at start-up.
// GTK draws with its cairo renderer unless GSK_RENDERER says otherwise (see the README).
Status installGtkWebEngine(const GtkWebEngineOptions& options = {});

// The installed GTK engine's window; none when another engine (or none) is installed.
std::shared_ptr<GtkHostWindow> installedHostWindow();

}  // namespace kit::gtk
