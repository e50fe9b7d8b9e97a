#include "platform/gtk/GioURLOpener.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Unique.h"

namespace kit::gtk {
namespace {

using ErrorRef = Unique<GError, g_error_free>;

}  // namespace

bool GioURLOpener::isLocalScheme(const std::string& scheme)
{
    // This machine's files and what is inside a page, then what GVfs and file managers open as folders
    // (network shares, the trash, recent files, the admin backend…): a page must never open those.
    static constexpr std::array<std::string_view, 31> local = {
        "file",  "resource", "data",    "javascript", "about",   "blob",  "filesystem",   "smb",
        "sftp",  "ssh",      "ftp",     "ftps",       "dav",     "davs",  "afp",          "nfs",
        "trash", "recent",   "admin",   "computer",   "network", "burn",  "archive",      "mtp",
        "afc",   "gphoto2",  "cdda",    "obex",       "dns-sd",  "google-drive", "x-nautilus-desktop"};
    const std::string lowered = [&] {
        std::string text = scheme;
        for (auto& c : text)
            c = g_ascii_tolower(c);
        return text;
    }();
    if (std::find(local.begin(), local.end(), lowered) != local.end())
        return true;
    // And whatever else the installed GVfs backends claim, but for the web's own (GVfs reads http too).
    if (lowered == "http" || lowered == "https")
        return false;
    const gchar* const* mounted = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
    for (auto each = mounted; each && *each; ++each)
        if (lowered == *each)
            return true;
    return false;
}

bool GioURLOpener::canOpenURL(const URL& url)
{
    if (isLocalScheme(url.scheme()))
        return false;
    const auto handler = GRef<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(url.scheme().c_str()));
    return static_cast<bool>(handler);
}

void GioURLOpener::openURL(const URL& url, std::function<void(bool)> completion)
{
    auto answer = std::make_unique<std::function<void(bool)>>(std::move(completion));
    if (!canOpenURL(url)) {
        log::info("web: no app opens {}", url.forLog());
        MainQueue::async([answer = std::shared_ptr<std::function<void(bool)>>(std::move(answer))] {
            if (*answer)
                (*answer)(false);
        });
        return;
    }
    // The display's launch context lets the desktop show that an app is starting.
    GdkDisplay* display = gdk_display_get_default();
    const auto context = display ? GRef<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display))
                                 : GRef<GdkAppLaunchContext>();
    // The callback runs on the main context, which is the main queue's.
    g_app_info_launch_default_for_uri_async(
        url.absoluteString().c_str(), context ? G_APP_LAUNCH_CONTEXT(context.get()) : nullptr, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::function<void(bool)>> answer(static_cast<std::function<void(bool)>*>(data));
            GError* raw = nullptr;
            const bool opened = g_app_info_launch_default_for_uri_finish(result, &raw);
            const ErrorRef error(raw);
            if (!opened)
                log::warn("web: the address could not be opened: {}", error ? error->message : "no reason given");
            if (*answer)
                (*answer)(opened);
        },
        answer.release());
}

}  // namespace kit::gtk
