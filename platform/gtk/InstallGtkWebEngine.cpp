#include "platform/gtk/InstallGtkWebEngine.h"

#include <gtk/gtk.h>

#include <fmt/ranges.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/gtk/GdkPasteboard.h"
#include "platform/gtk/GioURLOpener.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/gtk/GtkWebEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"

namespace kit::gtk {
namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// The build puts our web-process extension in a folder beside the executable; an installed program
// has it under its prefix's library folder.
std::optional<std::filesystem::path> shippedExtensions()
{
    auto folder = Paths::webProcessExtensionsDirectory();
    if (!folder)
        log::info("web: no web-process extensions shipped with the program; legacy pages' script contexts will not be reported");
    return folder;
}

// The desktop matches a window with its desktop entry (org.talvenor.Lobby.desktop) by the program's
// name: X11's WM_CLASS and Wayland's app id are made from it when GTK opens the display and realizes the
// window, so it is the app's id before either. The application name is what accessibility tools and
// the desktop call the app; GLib takes it once.
void nameTheProgram()
{
    static bool named = false;
    if (std::exchange(named, true))
        return;
    const auto& info = InfoDictionary::main();
    if (const auto id = info.string("CFBundleIdentifier"); id && g_application_id_is_valid(id.value().c_str()))
        g_set_prgname(id.value().c_str());
    if (const auto name = info.string("CFBundleName"); name && !name.value().empty())
        g_set_application_name(name.value().c_str());
}

// kit's layers are drawn by cairo on the processor whichever renderer GTK uses, and the pages arrive
// as finished buffers, so for a phone-sized window GL adds nothing but its start-up time and memory,
// which are large on software GL (Xvfb, most virtual machines). GSK_RENDERER still decides when set.
void chooseGskRenderer()
{
    if (!isSet("GSK_RENDERER"))
        setenv("GSK_RENDERER", "cairo", 1);
}

// WebKit starts its remote inspector from the environment when its first context is made. Only a
// development run with a port or with automation gets one; one named by the environment in any other
// run is dropped.
void chooseInspector(const GtkWebEngineOptions& options)
{
    unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    if (options.automation) {
        if (!isSet("WEBKIT_INSPECTOR_SERVER")) {
            log::warn("web: automation is allowed, but no WebDriver started the app (WEBKIT_INSPECTOR_SERVER is not set)");
            return;
        }
        // Whoever reaches the inspector server drives the pages: only this machine may.
        const std::string address = std::getenv("WEBKIT_INSPECTOR_SERVER");
        if (!address.starts_with("127.0.0.1:") && !address.starts_with("localhost:")) {
            log::error("web: WEBKIT_INSPECTOR_SERVER names {}, which is not on this machine's loopback; automation stays off",
                       address);
            unsetenv("WEBKIT_INSPECTOR_SERVER");
        }
        return;
    }
    if (!options.developerExtras || !options.inspectorPort) {
        unsetenv("WEBKIT_INSPECTOR_SERVER");
        return;
    }
    setenv("WEBKIT_INSPECTOR_SERVER", fmt::format("127.0.0.1:{}", *options.inspectorPort).c_str(), 1);
}

}  // namespace

Status installGtkWebEngine(const GtkWebEngineOptions& options)
{
    if (!MainQueue::isMainThread())
        return Status::failure("the GTK web engine must be installed on the main thread");
    if (dynamic_cast<GtkWebEngine*>(&WebEngine::shared())) {
        log::warn("web: the GTK web engine is already installed; installing it again changes nothing");
        return Done{};
    }
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        return Status::failure("no display: set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run");
    chooseGskRenderer();
    chooseInspector(options);
    nameTheProgram();
    if (!gtk_init_check())
        return Status::failure(fmt::format("cannot open the display (DISPLAY={}, WAYLAND_DISPLAY={}): set DISPLAY or "
                                           "WAYLAND_DISPLAY to a running display, or run under xvfb-run",
                                           isSet("DISPLAY") ? std::getenv("DISPLAY") : "",
                                           isSet("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : ""));
    GtkWebEngineOptions resolved = options;
    if (!resolved.developmentCertificateHosts)
        resolved.developmentCertificateHosts = developmentCertificateHosts();
    if (!resolved.webProcessExtensionsDirectory)
        resolved.webProcessExtensionsDirectory = shippedExtensions();
    if (!resolved.developmentCertificateHosts->empty())
        log::warn("web: certificate failures are accepted for the development hosts {}",
                  fmt::join(*resolved.developmentCertificateHosts, ", "));
    WebEngine::install(GtkWebEngine::create(resolved));
    Application::shared().setURLOpener(std::make_shared<GioURLOpener>());
    if (auto pasteboard = GdkPasteboard::create())
        Pasteboard::setGeneralPasteboard(std::move(pasteboard));
    return Done{};
}

std::shared_ptr<GtkHostWindow> installedHostWindow()
{
    auto* engine = dynamic_cast<GtkWebEngine*>(&WebEngine::shared());
    return engine ? engine->hostWindow() : nullptr;
}

}  // namespace kit::gtk
