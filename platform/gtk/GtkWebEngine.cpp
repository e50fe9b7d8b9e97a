#include "platform/gtk/GtkWebEngine.h"

#include <webkit/webkit.h>

#include <vector>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Unique.h"
#include "platform/gtk/GtkDownloads.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/gtk/GtkWebContent.h"

namespace kit::gtk {
namespace {

using ErrorRef = Unique<GError, g_error_free>;

// How long after the last game page closes the next one's view is made.
constexpr guint spareDelayMilliseconds = 1000;

}  // namespace

struct GtkWebEngine::State : std::enable_shared_from_this<State> {
    GtkWebEngineOptions options;
    GRef<WebKitWebContext> context;
    GRef<WebKitNetworkSession> session;
    // The hidden page whose web process every game page shares.
    GRef<WebKitWebView> warm;
    // The hidden page whose web process the app's own pages share, made with the first of them.
    GRef<WebKitWebView> appAnchor;
    std::shared_ptr<GtkHostWindow> host;
    bool warmed = false;
    bool relatesPages = true;
    // A game page's view made ahead, in the warm process, waiting for the next page to open. It is made
    // only while no game page is open: a page in the web process costs it some megabytes, and while a
    // game runs the process is the game's.
    bool keepsSpare = false;
    std::shared_ptr<GtkWebContent> spare;
    // The game pages handed to a client, until they close.
    std::vector<std::weak_ptr<GtkWebContent>> openGamePages;
    guint spareSource = 0;
    std::function<std::shared_ptr<WebContent>()> automationPages;

    ~State()
    {
        if (warm)
            g_signal_handlers_disconnect_by_data(warm.get(), this);
        if (spareSource)
            g_source_remove(spareSource);
    }

    GtkWebContent::Parts partsFor(WebProcessGroup group)
    {
        GtkWebContent::Parts parts;
        // WebKit lets automation drive only a view that is not related to another: in a run with
        // automation, each page has a web process of its own, and there is no spare.
        if (relatesPages && !options.automation)
            parts.related = group == WebProcessGroup::appPages ? appPagesAnchor() : warm.get();
        parts.context = context.get();
        parts.session = session.get();
        parts.host = host;
        parts.developerExtras = options.developerExtras;
        parts.controlledByAutomation = options.automation;
        if (options.developmentCertificateHosts)
            parts.developmentCertificateHosts.insert(options.developmentCertificateHosts->begin(),
                                                     options.developmentCertificateHosts->end());
        return parts;
    }

    bool aGamePageIsOpen()
    {
        std::erase_if(openGamePages, [](const auto& page) { return page.expired(); });
        return !openGamePages.empty();
    }

    // The next spare is made `afterMilliseconds` from now, once the main loop has nothing else to do
    // (a low-priority source), unless a game page is open by then; the last one to close asks again.
    void makeSpareLater(guint afterMilliseconds)
    {
        if (!keepsSpare || spare || spareSource || options.automation)
            return;
        const auto make = +[](gpointer data) -> gboolean {
            auto* state = static_cast<State*>(data);
            state->spareSource = 0;
            if (state->keepsSpare && !state->spare && state->relatesPages && !state->aGamePageIsOpen())
                state->spare = GtkWebContent::create({}, {}, state->partsFor(WebProcessGroup::gamePages));
            return G_SOURCE_REMOVE;
        };
        spareSource = g_timeout_add_full(G_PRIORITY_LOW, afterMilliseconds, make, this, nullptr);
    }

    std::shared_ptr<GtkWebContent> takeSpare()
    {
        auto taken = std::move(spare);
        if (taken && !taken->isFreshAndAlive()) {
            log::info("web: the spare game page's web process had ended; a new page is made");
            taken.reset();
        }
        return taken;
    }

    WebKitWebView* appPagesAnchor()
    {
        if (!appAnchor) {
            appAnchor = GRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(g_object_new(
                WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "network-session", session.get(), nullptr)));
            webkit_web_view_load_uri(appAnchor.get(), "about:blank");
            log::info("web: the app's own pages get a web process apart from the game pages");
        }
        return appAnchor.get();
    }

    void warmUp()
    {
        warmed = false;
        webkit_web_view_load_uri(warm.get(), "about:blank");
    }
};

// WebDriver sessions (through WebKitWebDriver) drive the page the app gives them. A session whose page
// the app cannot give gets none, which WebKit answers the driver with as a failed session.
void GtkWebEngine::allowAutomation(State& state)
{
    webkit_web_context_set_automation_allowed(state.context.get(), TRUE);
    g_signal_connect(state.context.get(), "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        log::info("web: a WebDriver session started");
        auto* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "Talvenor");
        webkit_application_info_set_version(info, 1, 0, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
            auto* state = static_cast<State*>(data);
            auto content = state->automationPages ? state->automationPages() : nullptr;
            auto* page = dynamic_cast<GtkWebContent*>(content.get());
            if (!page) {
                log::warn("web: a WebDriver session asked for a page, and the app has none to give");
                return nullptr;
            }
            return page->webView();
        }), data);
    }), &state);
}

std::shared_ptr<GtkWebEngine> GtkWebEngine::create(const GtkWebEngineOptions& options)
{
    std::shared_ptr<GtkWebEngine> engine(new GtkWebEngine());
    auto& state = *(engine->state_ = std::make_shared<State>());
    state.options = options;
    const auto dataDirectory = options.dataDirectory.value_or(Paths::dataDirectory() / "web");
    const auto cacheDirectory = options.cacheDirectory.value_or(Paths::cachesDirectory() / "web");
    // WebKit keeps the member's cookies, pages' storage and caches in the network session's folders:
    // they, and the app's own folders that hold them by default, are the member's alone.
    for (const auto& directory : {Paths::dataDirectory(), dataDirectory, Paths::cachesDirectory(), cacheDirectory}) {
        if (auto made = Paths::createPrivateDirectory(directory); !made)
            log::warn("web: {}", made.error());
    }

    state.context = GRef<WebKitWebContext>::adopt(webkit_web_context_new());
    // Extensions must be known before the first web process starts, so they are set here.
    if (options.webProcessExtensionsDirectory)
        webkit_web_context_set_web_process_extensions_directory(state.context.get(),
                                                                 options.webProcessExtensionsDirectory->c_str());
    webkit_web_context_set_cache_model(state.context.get(), WEBKIT_CACHE_MODEL_WEB_BROWSER);
    // Each web process starts knowing what every page has, so a page moving to it (a cross-site
    // navigation, a retry after a crash) has its objects before its first document there.
    g_signal_connect(state.context.get(), "initialize-web-process-extensions", G_CALLBACK(+[](WebKitWebContext* context, gpointer) {
        webkit_web_context_set_web_process_extensions_initialization_user_data(context, GtkWebContent::processStartData());
    }), nullptr);

    state.session = GRef<WebKitNetworkSession>::adopt(
        webkit_network_session_new(dataDirectory.c_str(), cacheDirectory.c_str()));
    // Certificates are evaluated; a failure reaches each page (load-failed-with-tls-errors), which
    // only lets the development hosts through.
    webkit_network_session_set_tls_errors_policy(state.session.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    askBeforeDownloading(state.session.get());

    state.warm = GRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", state.context.get(), "network-session", state.session.get(), nullptr)));
    g_signal_connect(state.warm.get(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            static_cast<State*>(data)->warmed = true;
    }), &state);
    // The shared process went away (a crash, or ended on purpose): start another for the next pages.
    g_signal_connect(state.warm.get(), "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto* terminated = static_cast<State*>(data);
        terminated->warmed = false;
        // The spare shared the process, and went with it.
        terminated->spare.reset();
        terminated->makeSpareLater(spareDelayMilliseconds);
        if (!terminated->options.warmWebProcess)
            return;
        log::info("web: the shared web process ended; starting another");
        MainQueue::async([weak = terminated->weak_from_this()] {
            if (auto alive = weak.lock())
                alive->warmUp();
        });
    }), &state);
    if (options.automation)
        allowAutomation(state);
    state.host = GtkHostWindow::create(options.presentWindow, options.windowTitle);
    if (options.warmWebProcess)
        state.warmUp();
    return engine;
}

GtkWebEngine::~GtkWebEngine() = default;

std::shared_ptr<WebContent> GtkWebEngine::makeContent(std::weak_ptr<WebContentClient> client,
                                                      const WebContentSettings& settings)
{
    if (!MainQueue::isMainThread())
        log::error("web: a web view's content is being made off the main thread; WebKit allows the main thread only");
    if (settings.processGroup != WebProcessGroup::gamePages)
        return GtkWebContent::create(std::move(client), settings, state_->partsFor(settings.processGroup));
    auto content = state_->relatesPages ? state_->takeSpare() : nullptr;
    if (content)
        content->handTo(std::move(client), settings);
    else
        content = GtkWebContent::create(std::move(client), settings, state_->partsFor(settings.processGroup));
    state_->openGamePages.push_back(content);
    content->whenClosed([weak = state_->weak_from_this()] {
        if (auto state = weak.lock())
            state->makeSpareLater(spareDelayMilliseconds);
    });
    return content;
}

void GtkWebEngine::setAutomationPageSource(std::function<std::shared_ptr<WebContent>()> source)
{
    state_->automationPages = std::move(source);
}

void GtkWebEngine::keepSparePage()
{
    state_->keepsSpare = true;
    state_->makeSpareLater(0);
}

bool GtkWebEngine::hasSparePage() const
{
    return state_->spare != nullptr;
}

void GtkWebEngine::stopKeepingSparePage()
{
    state_->keepsSpare = false;
    state_->spare.reset();
}

void GtkWebEngine::removeAllCachedResponses()
{
    removeAllCachedResponses({});
}

void GtkWebEngine::removeAllCachedResponses(std::function<void(bool)> completion)
{
    auto* manager = webkit_network_session_get_website_data_manager(state_->session.get());
    webkit_website_data_manager_clear(
        manager, static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE), 0,
        nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::function<void(bool)>> completion(static_cast<std::function<void(bool)>*>(data));
            GError* raw = nullptr;
            const bool cleared = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &raw);
            const ErrorRef error(raw);
            if (!cleared)
                log::warn("web: the web caches could not be cleared: {}", error ? error->message : "no reason given");
            if (*completion)
                (*completion)(cleared);
        },
        new std::function<void(bool)>(std::move(completion)));
}

const GtkWebEngineOptions& GtkWebEngine::options() const
{
    return state_->options;
}

std::shared_ptr<GtkHostWindow> GtkWebEngine::hostWindow() const
{
    return state_->host;
}

bool GtkWebEngine::isWarm() const
{
    return state_->warmed;
}

void GtkWebEngine::setRelatesPages(bool relates)
{
    state_->relatesPages = relates;
}

}  // namespace kit::gtk
