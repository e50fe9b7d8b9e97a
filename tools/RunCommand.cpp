#include "tools/RunCommand.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/AppDelegateAccess.h"
#include "app/AppPageOpener.h"
#include "common/GameModel.h"
#include "demo/BuiltinDemoSite.h"
#include "demo/DemoSite.h"
#include "demo/DemoUpdate.h"
#include "pages/HDWebController.h"
#include "pages/WKWebViewController.h"
#include "platform/foundation/GlobalQueue.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/URLSession.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/gtk/InstallGtkWebEngine.h"
#include "platform/gtk/SessionApplication.h"
#include "platform/render/Renderer.h"
#include "platform/services/SplashScreen.h"
#include "platform/services/push/PushService.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/web/WebEngine.h"
#include "tools/Control.h"
#include "tools/DevServerAddress.h"
#include "tools/Tour.h"
#include "tools/Trace.h"
#include "verify/CaptchaServer.h"

namespace {

struct RunOptions {
    std::filesystem::path bundle;
    std::optional<std::string> info;
    std::optional<std::string> device;
    std::optional<std::filesystem::path> screenshot;
    std::optional<double> exitAfter;
    std::optional<std::filesystem::path> trace;
    std::optional<std::filesystem::path> tour;
    std::optional<int> inspectorPort;
    // WebDriver sessions allowed, their new pages in this container ("modern" or "legacy").
    std::optional<std::string> automation;
    // The development server whose bundle the run loads (`--dev-server [URL]`).
    std::optional<std::string> devServer;
    bool exitWhenReady = false;
    bool headless = false;
    bool development = false;
};

// The shipped lobby, with the program's shipped files (the build bundles it beside the executable).
std::filesystem::path defaultBundle()
{
    const auto resources = kit::Paths::resourcesDirectory();
    return (resources ? *resources : std::filesystem::path(".")) / "bundle" / "main.jsbundle";
}

void printRunHelp()
{
    std::puts("Usage: talvenor run [options]\n"
              "\n"
              "  --bundle FILE         the script bundle, a React Native bundle (default: the shipped lobby,\n"
              "                        bundle/main.jsbundle beside the program)\n"
              "  --info FILE           the Info.plist with the station's configuration\n"
              "  --device NAME         device profile: notched (375x812, default), classic (375x667), tablet\n"
              "  --headless            no window on the display (game pages still load when there is one)\n"
              "  --screenshot FILE     save the window as PNG when the app stops (web pages included when it\n"
              "                        was shown; kit's views alone when headless or without a display)\n"
              "  --exit-after SECONDS  stop after that long\n"
              "  --exit-when-ready     stop as soon as the launch screen is gone (and the window has drawn\n"
              "                        what follows, when it is shown)\n"
              "  --trace FILE          write what the app does to FILE, one JSON object per line\n"
              "  --tour DIR            walk through the app's main screens by touch, save a PNG of each in DIR,\n"
              "                        then stop (needs a display; exit status 1 when a step went wrong)\n"
              "  --development         a development run (as TalvenorDevelopment in Info.plist): pages have\n"
              "                        the web inspector\n"
              "  --inspector PORT      with --development: WebKit's remote inspector on 127.0.0.1:PORT\n"
              "  --automation          with --development: let a WebDriver (WebKitWebDriver) drive game pages;\n"
              "                        each session gets the game page on top, else a new blank one in the\n"
              "                        modern container\n"
              "  --automation-container modern|legacy\n"
              "                        the container of a WebDriver session's new page (implies --automation)\n"
              "  --dev-server [URL]    with --development: load the bundle from the development server at URL\n"
              "                        (default http://127.0.0.1:8081, as `talvenor bundle serve` starts it),\n"
              "                        waiting with the launch screen up until it answers");
}

// Sets an option that takes a value; false, with a message naming what is wrong, when the value does not do.
using ValueSetter = bool (*)(RunOptions&, const std::string&);

bool setInspectorPort(RunOptions& options, const std::string& value)
{
    char* end = nullptr;
    const long port = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != '\0' || port < 1 || port > 65535) {
        std::fprintf(stderr, "talvenor run: --inspector takes a port from 1 to 65535, not \"%s\"\n", value.c_str());
        return false;
    }
    options.inspectorPort = static_cast<int>(port);
    return true;
}

bool setExitAfter(RunOptions& options, const std::string& value)
{
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || *end != '\0' || !(seconds >= 0)) {
        std::fprintf(stderr, "talvenor run: --exit-after takes seconds, not \"%s\"\n", value.c_str());
        return false;
    }
    options.exitAfter = seconds;
    return true;
}

template <auto member>
bool assign(RunOptions& options, const std::string& value)
{
    options.*member = value;
    return true;
}

// The options that take a value, each with what it sets.
const std::map<std::string, ValueSetter>& valuedOptions()
{
    static const std::map<std::string, ValueSetter> setters = {
        {"--bundle", assign<&RunOptions::bundle>},
        {"--info", assign<&RunOptions::info>},
        {"--device", assign<&RunOptions::device>},
        {"--screenshot", assign<&RunOptions::screenshot>},
        {"--trace", assign<&RunOptions::trace>},
        {"--tour", assign<&RunOptions::tour>},
        // Checked when a session asks for its page, so a WebDriver client gets a session error.
        {"--automation-container", assign<&RunOptions::automation>},
        {"--inspector", setInspectorPort},
        {"--exit-after", setExitAfter},
    };
    return setters;
}

std::optional<RunOptions> parse(int argc, char** argv)
{
    RunOptions options;
    options.bundle = defaultBundle();
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--headless") {
            options.headless = true;
        } else if (option == "--exit-when-ready") {
            options.exitWhenReady = true;
        } else if (option == "--development") {
            options.development = true;
        } else if (option == "--automation") {
            options.automation = options.automation.value_or("modern");
        } else if (option == "--dev-server") {
            const bool named = i + 1 < argc && !std::string(argv[i + 1]).starts_with("--");
            options.devServer = named ? argv[++i] : defaultDevServer;
        } else if (option == "--help") {
            printRunHelp();
            std::exit(0);
        } else if (const auto valued = valuedOptions().find(option); valued == valuedOptions().end()) {
            std::fprintf(stderr, "talvenor run: unknown option '%s'\n\n", option.c_str());
            printRunHelp();
            return std::nullopt;
        } else if (i + 1 >= argc) {
            std::fprintf(stderr, "talvenor run: %s needs a value\n", option.c_str());
            return std::nullopt;
        } else if (!valued->second(options, argv[++i])) {
            return std::nullopt;
        }
    }
    return options;
}

// A development run: asked for on the command line, or switched on in the station's Info.plist
// (TalvenorDevelopment, false in the shipped one).
bool isDevelopmentRun(const RunOptions& options)
{
    if (options.development)
        return true;
    const auto switched = kit::InfoDictionary::main().value("TalvenorDevelopment");
    return switched && switched.value().is_boolean() && switched.value().get<bool>();
}

// The first option given that only a development run may have, since whoever reaches what it opens
// drives the pages: the remote inspector, WebDriver automation, and the dev server whose bundle runs
// the app. None when none is given.
const char* developmentOption(const RunOptions& options)
{
    if (options.inspectorPort)
        return "--inspector";
    if (options.automation)
        return "--automation";
    if (options.devServer)
        return "--dev-server";
    return nullptr;
}

void takeScreenshot(const std::filesystem::path& file)
{
    auto window = kit::Window::keyWindow();
    if (!window) {
        std::fprintf(stderr, "talvenor run: no window to take a screenshot of\n");
        return;
    }
    const double scale = kit::Screen::mainScreen().scale();
    auto host = kit::gtk::installedHostWindow();
    const auto written = host && host->isPresented() ? host->writePNG(file, scale) : kit::Renderer::writePNG(*window, scale, file);
    if (!written)
        std::fprintf(stderr, "talvenor run: %s\n", written.error().c_str());
    else
        std::printf("%s\n", file.c_str());
}

void stopTheApp()
{
    // A bundle that never hid the splash must not keep the app from stopping.
    kit::SplashScreen::hide();
    kit::Application::shared().terminate();
}

// Calls `ready` once the launch screen is gone and the window, when one is shown, has drawn what came
// after it. Both are states, so a launch that is quicker than whoever asks still counts.
void whenFirstScreenIsDrawn(std::function<void()> ready)
{
    kit::SplashScreen::whenGone([ready = std::move(ready)] {
        auto host = kit::gtk::installedHostWindow();
        if (host && host->isPresented())
            host->afterNextFrame(ready);
        else
            ready();
    });
}

// The app on the session bus under its id (Info.plist CFBundleIdentifier), with its pushes and
// notifications. A notification opened to start the app becomes its launch options; later ones go to
// the push service. No id: the app stays off the bus. Both references must outlive the session.
std::unique_ptr<kit::gtk::SessionApplication> joinSessionBus(kit::Value& launchOptions, const bool& launching)
{
    const auto& info = kit::InfoDictionary::main();
    const auto appId = info.string("CFBundleIdentifier");
    if (!appId) {
        kit::log::info("application: no CFBundleIdentifier in Info.plist; the app stays off the session bus, without pushes");
        return nullptr;
    }
    auto session = kit::gtk::SessionApplication::start(
        appId.value(), {[] {
                            if (auto host = kit::gtk::installedHostWindow())
                                host->present();
                        },
                        [&launchOptions, &launching](const std::string& target) {
                            const auto payload = kit::PushService::remotePayloadOf(target);
                            if (!launching && payload)
                                launchOptions[kit::UIApplicationLaunchOptionsRemoteNotificationKey] = *payload;
                            else
                                kit::MainQueue::async([target] { kit::PushService::shared().opened(target); });
                        }});
    if (session->role() == kit::gtk::SessionApplication::Role::primary) {
        const std::string name = info.string("CFBundleName").ok() ? info.string("CFBundleName").value() : "Talvenor";
        kit::PushService::shared().attach(session->application(), session->bus(), appId.value(), name);
        kit::PushService::shared().setActivationHandler([] {
            if (auto host = kit::gtk::installedHostWindow())
                host->present();
        });
        session->takeQueuedCalls();
    }
    return session;
}

// The page a WebDriver session drives: the game page on top, else a new blank one in `container`, pushed
// as the bundle's pushGameDetailPage pushes one. WebKit asks for it synchronously, and on a session bus
// it asks while the app is still joining the bus, before launching has made the root navigation
// controller, which no wait inside the request could see: the new page is then made at once, for the
// session to drive, and pushed as soon as the controller exists; after a bound, a clear error.
std::shared_ptr<kit::WebContent> automationPage(const std::string& container)
{
    // How long a page made before launching waits for the root navigation controller, and how often it
    // looks; launching starts right after the app has joined the bus.
    static constexpr double stackWaitSeconds = 60;
    static constexpr double stackPollSeconds = 0.01;
    const auto rootNavigation = [] {
        auto window = kit::Window::keyWindow();
        return std::dynamic_pointer_cast<kit::NavigationController>(window ? window->rootViewController() : nullptr);
    };
    const auto contentOf = [](const std::shared_ptr<kit::ViewController>& page) -> std::shared_ptr<kit::WebContent> {
        if (auto modern = std::dynamic_pointer_cast<WKWebViewController>(page))
            return modern->webView()->content();
        if (auto legacy = std::dynamic_pointer_cast<HDWebController>(page))
            return legacy->webView()->content();
        return nullptr;
    };
    const auto navigation = rootNavigation();
    if (auto top = navigation ? contentOf(navigation->topViewController()) : nullptr)
        return top;
    if (container != "modern" && container != "legacy") {
        kit::log::warn("automation: a WebDriver session asked for a page in the \"{}\" container; there are \"modern\" "
                       "and \"legacy\"; the session gets no page",
                       container);
        return nullptr;
    }
    // No address of its own: the page loads only what the session asks for, also when it is pushed
    // after the session has begun.
    const auto page = AppPageOpener().gamePage(
        GameModel::modelWithDictionary({{"gameName", "WebDriver"},
                                        {"blockRotation", 2},
                                        {"webViewType", container == "legacy" ? "UIWebView" : "WKWebView"}}),
        {});
    if (navigation) {
        navigation->pushViewController(page, false);
        kit::log::info("automation: a WebDriver session drives a new {} game page", container);
        return contentOf(page);
    }
    kit::log::info("automation: a WebDriver session came before the app's navigation stack; its new {} game page "
                   "is shown once there is one",
                   container);
    const double deadline = kit::MainQueue::now() + stackWaitSeconds;
    auto timer = std::make_shared<kit::Timer>();
    *timer = kit::MainQueue::every(stackPollSeconds, [timer, page, deadline, container, rootNavigation] {
        if (auto navigation = rootNavigation()) {
            timer->cancel();
            navigation->pushViewController(page, false);
            kit::log::info("automation: a WebDriver session drives a new {} game page", container);
        } else if (kit::MainQueue::now() > deadline) {
            timer->cancel();
            kit::log::error("automation: the app made no navigation stack within {} s; the WebDriver session's page "
                            "loads and answers, but is never shown",
                            stackWaitSeconds);
        }
    });
    return contentOf(page);
}

// The control interface of a development run, on the app's bus name; its events are the trace's, so a
// run without --trace gets a trace that writes no file.
std::unique_ptr<Control> exportControl(kit::gtk::SessionApplication* session, std::shared_ptr<Trace> trace)
{
    const auto appId = kit::InfoDictionary::main().string("CFBundleIdentifier");
    if (!session || session->role() != kit::gtk::SessionApplication::Role::primary || !appId) {
        kit::log::warn("control: the app is not on the session bus, so it cannot be driven from outside");
        return nullptr;
    }
    if (!trace) {
        trace = Trace::withoutFile();
        trace->attach();
    }
    return Control::exportOn(session->bus(), appId.value(), kit::gtk::installedHostWindow(), std::move(trace));
}

// Nothing of ours may still run when exit() destroys what is static (the log among it): transfers in
// flight end and their completions run now, background work finishes, the demo site stops. The app's
// delegate has already stopped the script thread and the watchdog as the main loop ended.
void finishBackgroundWork()
{
    // What ends may still wait for the main queue, so it keeps serving meanwhile.
    kit::MainQueue::runUntilDone([] {
        kit::URLSession::shared()->invalidateAndCancel();
        kit::GlobalQueue::finish();
    });
    DemoSite::shared().stop();
}

int run(int argc, char** argv)
{
    const auto options = parse(argc, argv);
    if (!options)
        return 2;
    if (options->info)
        setenv("TALVENOR_INFO_PLIST", options->info->c_str(), 1);
    // Read once the Info.plist the run names is known.
    const bool development = isDevelopmentRun(*options);
    if (const char* option = developmentOption(*options); option && !development) {
        std::fprintf(stderr, "talvenor run: %s is for development runs only: add --development\n", option);
        return 2;
    }
    std::optional<std::string> devServerBundle;
    if (options->devServer) {
        auto address = devServerBundleURL(*options->devServer);
        if (!address) {
            std::fprintf(stderr, "talvenor run: --dev-server: %s\n", address.error().c_str());
            return 2;
        }
        devServerBundle = std::move(address).value();
    }
    if (options->device && !kit::Device::useProfile(*options->device)) {
        std::fprintf(stderr, "talvenor run: no device profile named \"%s\"\n", options->device->c_str());
        return 2;
    }

    std::shared_ptr<Trace> trace;
    if (options->trace) {
        auto opened = Trace::open(*options->trace);
        if (!opened) {
            std::fprintf(stderr, "talvenor run: %s\n", opened.error().c_str());
            return 2;
        }
        trace = std::move(opened).value();
        trace->attach();
    }

    const std::filesystem::path bundle = options->bundle;
    kit::Application::registerDelegateClass("AppDelegate", [bundle, devServerBundle] {
        auto delegate = AppDelegate::create(bundle);
        if (devServerBundle)
            delegate->useDevelopmentServerBundle(*devServerBundle);
        return delegate;
    });
    if (options->exitAfter)
        kit::MainQueue::after(*options->exitAfter, stopTheApp);
    // Ctrl-C and SIGTERM stop the app as closing its window does: the main loop ends, the screenshot is
    // taken and the status is 0. They arrive as main-loop sources, so the stop runs on the main thread.
    for (int signal : {SIGINT, SIGTERM})
        g_unix_signal_add(signal, +[](gpointer) -> gboolean {
            stopTheApp();
            return G_SOURCE_CONTINUE;
        }, nullptr);
    if (options->exitWhenReady)
        whenFirstScreenIsDrawn([] { kit::Application::shared().terminate(); });
    // The shipped station's domain, captcha server and bundle updates are "builtin": the embedded demo
    // site, which must be serving and installed as the builtin site before launch.
    const auto& info = kit::InfoDictionary::main();
    const auto domain = info.string("domainOwn");
    const auto updates = info.string("TalvenorUpdateURL");
    const bool updatesFromDemoSite = updates && updates.value() == "builtin";
    if ((domain && domain.value() == "builtin") || captchaserver::usesBuiltinSite() || updatesFromDemoSite) {
        BuiltinSite::install(std::make_shared<BuiltinDemoSite>());
        if (const auto started = DemoSite::shared().start(0); !started)
            kit::log::error("The demo site did not start, so the lobby's pages will not load: {}", started.error());
        else if (const auto shippedVersion = info.string("TalvenorBundleVersion"); updatesFromDemoSite)
            DemoSite::shared().update().offer(options->bundle, shippedVersion ? shippedVersion.value() : "0");
    }
    // Game pages need the web engine, and the engine a display; without one the app still runs, and a
    // page that is opened shows its placeholder.
    kit::gtk::GtkWebEngineOptions engine;
    engine.presentWindow = !options->headless;
    engine.developerExtras = development;
    engine.inspectorPort = options->inspectorPort;
    engine.automation = options->automation.has_value();
    if (engine.automation)
        kit::log::warn("automation: a WebDriver may drive the game pages");
    if (engine.developerExtras) {
        kit::log::warn("A development run: pages have the web inspector");
        if (devServerBundle)
            kit::log::warn("A development run: the bundle comes from the dev server, {}", *devServerBundle);
        if (engine.inspectorPort)
            std::printf("inspector: inspector://127.0.0.1:%d (open it in a WebKitGTK browser)\n", *engine.inspectorPort);
    }
    // Said once: a tour stops below for want of the window, any other run goes on without game pages.
    const auto installed = kit::gtk::installGtkWebEngine(engine);
    if (!installed)
        std::fprintf(stderr, "talvenor run: %s; %s\n", installed.error().c_str(),
                     options->tour ? "the tour needs the window" : "game pages will not load");
    if (options->automation)
        kit::WebEngine::shared().setAutomationPageSource([container = *options->automation] { return automationPage(container); });
    // Work the first screen does not need waits until it is drawn.
    whenFirstScreenIsDrawn([] {
        kit::WebEngine::shared().keepSparePage();
        if (auto app = appDelegate())
            app->checkForBundleUpdate();
    });
    auto tourFailures = std::make_shared<int>(0);
    if (options->tour) {
        auto host = kit::gtk::installedHostWindow();
        if (!installed)
            return 2;
        if (!host || options->headless) {
            std::fprintf(stderr, "talvenor run: the tour needs the window shown on a display (scripts/run starts Xvfb)\n");
            return 2;
        }
        kit::MainQueue::async([directory = *options->tour, host, tourFailures] {
            Tour::start(directory, host, [tourFailures](int failures) {
                *tourFailures = failures;
                kit::Application::shared().terminate();
            });
        });
    }
    kit::Value launchOptions = kit::Value::object();
    bool launching = false;
    const auto session = joinSessionBus(launchOptions, launching);
    if (session && session->role() == kit::gtk::SessionApplication::Role::remote) {
        std::printf("talvenor run: the app is already running; it was asked to come to the front\n");
        return 0;
    }
    std::unique_ptr<Control> control;
    if (development)
        control = exportControl(session.get(), trace);
    launching = true;
    const int status = kit::ApplicationMain(argc, argv, "AppDelegate", launchOptions);
    if (options->screenshot)
        takeScreenshot(*options->screenshot);
    return status != 0 ? status : (*tourFailures > 0 ? 1 : 0);
}

}  // namespace

int runRunCommand(int argc, char** argv)
{
    const int status = run(argc, argv);
    finishBackgroundWork();
    return status;
}
