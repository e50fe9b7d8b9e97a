/*
 * Builds, on first use, what the web benchmarks share: a WebKitGTK engine with its data under a
 * temporary folder named by process id, and a loopback server giving one small page to every
 * request. A failed step leaves its reason in `skipped` and `server` null, so callers test
 * `skipped` first.
 */
#include "bench/WebBenchSupport.h"

#include <unistd.h>

#include <algorithm>

#include "app/AppDelegate.h"
#include "platform/foundation/MainQueue.h"
#include "platform/gtk/InstallGtkWebEngine.h"
#include "platform/ui/Application.h"

namespace kit::bench {

WebBenchSetUp& WebBenchSetUp::shared()
{
    static WebBenchSetUp setUp;
    return setUp;
}

WebBenchSetUp::WebBenchSetUp()
    : folder(std::filesystem::temp_directory_path() / ("talvenor-web-bench-" + std::to_string(::getpid())))
{
    gtk::GtkWebEngineOptions options;
    options.presentWindow = false;
    options.dataDirectory = folder / "data";
    options.cacheDirectory = folder / "cache";
    options.developmentCertificateHosts = std::vector<std::string>{};
    options.webProcessExtensionsDirectory = TALVENOR_WEB_PROCESS_EXTENSIONS_DIR;
    const auto installed = gtk::installGtkWebEngine(options);
    if (!installed) {
        skipped = installed.error();
        return;
    }
    // Runs the main queue while waiting, up to 20 seconds, so no benchmark times the warm process
    // starting.
    if (!MainQueue::runUntil([] { return engine().isWarm(); }, loadTimeoutSeconds)) {
        skipped = "the warm web process did not start";
        return;
    }
    server = std::make_unique<testing::LoopbackHttpServer>([](const testing::HttpRequest&) {
        testing::HttpReply reply;
        // "no-store" keeps a repeated load from being answered out of the cache.
        reply.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}};
        reply.body = "<!doctype html><title>Bench</title><style>p{font:16px sans-serif}</style><p>lottery draw 7</p>"
                     "<script>document.title = 'ready';</script>";
        return reply;
    });
}

WebBenchSetUp::~WebBenchSetUp()
{
    server.reset();
    // Uninstalled before the folder goes, as the engine's data and cache directories lie inside
    // it.
    WebEngine::install(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::shared_ptr<AppDelegate> appDelegate()
{
    static const auto delegate = AppDelegate::create();
    // Set on every call, since a benchmark may clear the delegate when it ends.
    Application::shared().setDelegate(delegate);
    return delegate;
}

gtk::GtkWebEngine& engine()
{
    return dynamic_cast<gtk::GtkWebEngine&>(WebEngine::shared());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An even count averages the middle two: 1, 2, 3, 4 gives 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace kit::bench
