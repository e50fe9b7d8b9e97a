#include "platform/gtk/GtkDownloads.h"

#include <fmt/format.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "platform/web/PageText.h"

namespace kit::gtk {
namespace {

namespace fs = std::filesystem;

constexpr int maximumNameTries = 1000;
// Long enough for any real name, and short enough for every file system (255 bytes) with " (n)" added.
constexpr std::size_t longestFileName = 200;
// An extension longer than this is no real one, and is cut with the rest.
constexpr std::size_t longestKeptExtension = 16;

// The ask on screen, if any: over once its alert is off screen, however it went.
std::weak_ptr<AlertController> openAsk;

bool asking()
{
    auto ask = openAsk.lock();
    return ask && ask->presentingViewController();
}

std::string siteOfDownload(WebKitDownload* download)
{
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
    GUri* uri = address ? g_uri_parse(address, G_URI_FLAGS_NONE, nullptr) : nullptr;
    std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    if (uri)
        g_uri_unref(uri);
    return host.empty() ? "网页" : pageTextForDialog(host);
}

// A name longer than a file system takes (a page's may be 60 kB), cut between characters; its
// extension stays.
std::string shortenedFileName(const std::string& name)
{
    if (name.size() <= longestFileName)
        return name;
    std::string extension = fs::path(name).extension().string();
    if (extension.size() > longestKeptExtension)
        extension.clear();
    const std::string stem = name.substr(0, name.size() - extension.size());
    return utf8Shortened(stem, longestFileName - extension.size() - std::string_view("…").size()) + extension;
}

// The suggested name as one plain file name: no folders, no hidden, empty or overlong names.
std::string plainFileName(const char* suggested)
{
    std::string name = suggested ? fs::path(suggested).filename().string() : "";
    for (auto& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\')
            c = '_';
    while (!name.empty() && name.front() == '.')
        name.erase(name.begin());
    return name.empty() ? "download" : shortenedFileName(name);
}

// "name.ext", then "name (1).ext", "name (2).ext"…: the first that does not exist.
std::optional<fs::path> freePath(const fs::path& directory, const std::string& name)
{
    const fs::path plain(name);
    const std::string stem = plain.stem().string();
    const std::string extension = plain.extension().string();
    for (int n = 0; n < maximumNameTries; ++n) {
        const fs::path candidate = directory / (n ? fmt::format("{} ({}){}", stem, n, extension) : name);
        std::error_code error;
        if (!fs::exists(candidate, error) && !error)
            return candidate;
    }
    return std::nullopt;
}

void save(WebKitDownload* download, const std::string& name, const std::string& site)
{
    const fs::path directory = Paths::downloadsDirectory();
    if (auto made = Paths::createDirectory(directory); !made) {
        log::warn("web: the download of \"{}\" from {} is cancelled: {}", name, site, made.error());
        webkit_download_cancel(download);
        return;
    }
    const auto target = freePath(directory, name);
    if (!target) {
        log::warn("web: the download of \"{}\" from {} is cancelled: no free name in {}", name, site, directory.string());
        webkit_download_cancel(download);
        return;
    }
    log::info("web: the member saves \"{}\" from {} as {}", name, site, target->string());
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, target->c_str());
}

gboolean decideDestination(WebKitDownload* download, char* suggestedName, gpointer)
{
    const std::string name = plainFileName(suggestedName);
    const std::string site = siteOfDownload(download);
    auto over = Window::topPresentedController();
    if (asking() || !over) {
        log::warn("web: the download of \"{}\" from {} is cancelled: {}", name, site,
                  over ? "another download is being asked about" : "there is no window to ask the member in");
        webkit_download_cancel(download);
        return TRUE;
    }
    auto kept = GRef<WebKitDownload>::retain(download);
    auto alert = AlertController::create("下载文件", fmt::format("{} 想保存文件“{}”到下载文件夹，是否保存？", site, name),
                                         UIAlertControllerStyleAlert);
    alert->addAction(AlertAction::create("取消", UIAlertActionStyleCancel, [kept, name, site](const auto&) {
        log::info("web: the member cancelled the download of \"{}\" from {}", name, site);
        webkit_download_cancel(kept.get());
    }));
    alert->addAction(AlertAction::create("保存", UIAlertActionStyleDefault,
                                         [kept, name, site](const auto&) { save(kept.get(), name, site); }));
    openAsk = alert;
    over->presentViewController(alert, true);
    // Decided later: the download waits for a destination or its cancellation.
    return TRUE;
}

void downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer)
{
    g_signal_connect(download, "decide-destination", G_CALLBACK(decideDestination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer) {
        if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
            log::warn("web: a download failed: {}", error ? error->message : "no reason given");
    }), nullptr);
}

}  // namespace

void askBeforeDownloading(WebKitNetworkSession* session)
{
    g_signal_connect(session, "download-started", G_CALLBACK(downloadStarted), nullptr);
}

}  // namespace kit::gtk
