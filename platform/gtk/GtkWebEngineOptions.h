#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kit::gtk {

// How installGtkWebEngine sets up the GTK web engine. A plain value.
struct GtkWebEngineOptions {
    // Shows the host window that holds the pages. When false the window stays unpresented: pages still
    // load and run their scripts (headless runs, tools), nothing appears on the display.
    bool presentWindow = true;
    std::string windowTitle = "Talvenor";

    // Where WebKit keeps website data and its caches, folders for the user alone (0700); by default
    // Paths::dataDirectory()/"web" and Paths::cachesDirectory()/"web".
    std::optional<std::filesystem::path> dataDirectory;
    std::optional<std::filesystem::path> cacheDirectory;

    // The folder WebKit loads web-process extensions from (the extension that captures the legacy web
    // view's page script contexts). None means the web-process-extensions folder beside the executable,
    // where the build puts it, when there is one. Applied before the first web process starts.
    std::optional<std::filesystem::path> webProcessExtensionsDirectory;

    // Hosts whose certificates are accepted without evaluation (development servers only). None means
    // the list in Info.plist under "TalvenorDevelopmentCertificateHosts", empty by default.
    std::optional<std::vector<std::string>> developmentCertificateHosts;

    // Development runs only: every page has the web inspector (its context menu's "Inspect Element"),
    // and with a port, WebKit's remote inspector listens on 127.0.0.1 at that port.
    bool developerExtras = false;
    std::optional<int> inspectorPort;
    // Development runs only, like the inspector: WebDriver may drive pages. WebKitWebDriver starts the
    // program with WEBKIT_INSPECTOR_SERVER naming where it listens, and each session gets its page from
    // the automation page source.
    bool automation = false;

    // Starts a web process at once (a hidden page loading about:blank) that every page shares, so
    // opening a page never waits for a process to start.
    bool warmWebProcess = true;
};

}  // namespace kit::gtk
