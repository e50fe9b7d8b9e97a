#pragma once

#include "platform/foundation/Result.h"
#include "platform/gtk/GtkWebEngineOptions.h"

namespace kit::gtk {

// Info.plist's key for the development certificate hosts: an array of host names.
inline constexpr const char* DevelopmentCertificateHostsKey = "TalvenorDevelopmentCertificateHosts";

// Opens the display (GTK), then installs the WebKitGTK engine behind kit's web views
// (kit::WebEngine::install) and the GIO opener of other apps on the application
// (Application::setURLOpener). Without a display it installs nothing and fails with one sentence
// saying what to do. Main thread, once, at start-up.
Status installGtkWebEngine(const GtkWebEngineOptions& options = {});

}  // namespace kit::gtk
