/*
 * Exports the script layer's commands and carries them out on the app's window, device and page
 * opener. Text arguments are read on the calling thread; work that touches the UI is then queued
 * to the main thread with its own copies of what it needs. The queued task looks up the navigation
 * controller, shell or key window when it runs, not when the command arrives, because these may
 * appear or change in between. setPageOpener has to come before pushGameDetailPage or verifyView
 * can open anything.
 */
#include "bridge/ReactNativeModule.h"

#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "bridge/GameParametersLog.h"
#include "common/AppShell.h"
#include "common/GameModel.h"
#include "common/NativeCallReact.h"
#include "common/NotificationNames.h"
#include "common/PageOpener.h"
#include "platform/foundation/GlobalQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Utf8Prefix.h"
#include "platform/script/ScriptModuleRegistry.h"
#include "platform/ui/Device.h"
#include "platform/ui/Hud.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

KIT_SCRIPT_MODULE(ReactNativeModule, "");

namespace {

// How much of a bad argument a log line shows.
constexpr std::size_t loggedArgumentBytes = 120;

// A value of another type gives one warning naming the command and then an empty string, so the
// caller carries on with empty text instead of failing.
std::string textArgument(const kit::Value& value, const char* command)
{
    if (value.is_string())
        return value.get<std::string>();
    kit::log::warn("{}: expected text, got {}", command, value.type_name());
    return {};
}

// The window's root navigation controller, where pages and the captcha go.
std::shared_ptr<kit::NavigationController> rootNavigationController()
{
    // Null when there is no shell, no window, or a root controller of another kind. Callers ask
    // from a main-queue task, as the shell belongs to the main thread.
    auto app = appShell();
    return app && app->window() ? std::dynamic_pointer_cast<kit::NavigationController>(app->window()->rootViewController())
                                : nullptr;
}

// A bad argument for a log line: its JSON text (a text quoted), on one line, cut after its start.
std::string shownArgument(const kit::Value& argument)
{
    const auto whole = kit::toJSON(argument);
    // The limit counts bytes of the JSON text, not characters. The ellipsis is added only when the
    // prefix came out shorter than the whole, so an argument of 120 bytes or less is shown
    // unchanged.
    const auto start = kit::utf8Prefix(whole, loggedArgumentBytes);
    return start.size() < whole.size() ? std::string(start) + "…" : whole;
}

// The captcha configuration verifyView is given: the text of a JSON object. Anything else is one log
// line naming what arrived and what was expected, and no configuration.
std::optional<kit::Value> captchaConfiguration(const kit::Value& argument)
{
    std::string arrived;
    if (!argument.is_string()) {
        arrived = fmt::format("a {} argument, not text: {}", argument.type_name(), shownArgument(argument));
    } else {
        auto parsed = kit::parseJSON(argument.get<std::string>());
        // Parsing alone is not enough: the text "[1]" parses but is an array, so it falls through
        // to the warning, as does text that does not parse.
        if (parsed && parsed.value().is_object())
            return std::move(parsed.value());
        arrived = parsed ? fmt::format("the text of a JSON {}: {}", parsed.value().type_name(), shownArgument(argument))
                         : fmt::format("text that is not JSON: {}", shownArgument(argument));
    }
    kit::log::warn("verifyView: expected the text of a JSON object {{\"gt\", \"challenge\", \"success\"}}, got {}; the "
                   "check registers with empty values and the script layer is told it failed",
                   arrived);
    return std::nullopt;
}

// The pages the commands open; main thread.
std::shared_ptr<PageOpener>& pageOpener()
{
    // Empty until setPageOpener fills it. Returned by reference so that the setter can replace it;
    // the commands test it for null inside their main-queue tasks.
    static std::shared_ptr<PageOpener> opener;
    return opener;
}

}  // namespace

void ReactNativeModule::setPageOpener(std::shared_ptr<PageOpener> opener)
{
    pageOpener() = std::move(opener);
}

std::shared_ptr<ReactNativeModule> ReactNativeModule::create()
{
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<ReactNativeModule>(new ReactNativeModule);
}

// Each handler adapts the generic call to a typed method, taking the first argument where the
// command has one. The handlers hold a plain this and are valid only while the module lives.
ReactNativeModule::ReactNativeModule()
{
    exportMethod({"", "pushGameDetailPage:(NSString *)params resolve:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                 [this](const kit::ScriptCall& call) { pushGameDetailPage(call.argument(0), call.resolve, call.reject); });
    exportMethod({"", "JPushAppKey:(NSDictionary *)dictionary", false},
                 [this](const kit::ScriptCall& call) { JPushAppKey(call.argument(0)); });
    exportMethod({"", "clearCache", false}, [this](const kit::ScriptCall&) { clearCache(); });
    exportMethod({"", "iOSToast:(NSString *)message", false},
                 [this](const kit::ScriptCall& call) { iOSToast(call.argument(0)); });
    exportMethod({"", "changeOritentation:(NSString *)orientation", false},
                 [this](const kit::ScriptCall& call) { changeOritentation(call.argument(0)); });
    exportMethod({"", "closeSplashImage", false}, [this](const kit::ScriptCall&) { closeSplashImage(); });
    exportMethod({"", "addSplashImage", false}, [this](const kit::ScriptCall&) { addSplashImage(); });
    exportMethod({"", "verifyView:(NSString *)configuration", false},
                 [this](const kit::ScriptCall& call) { verifyView(call.argument(0)); });
}

// Parsing and building the model happen on the calling thread; only the navigation waits for the
// main queue. Text that does not parse gives a null model, and the page opener is still asked for
// a page.
void ReactNativeModule::pushGameDetailPage(const kit::Value& params, kit::ScriptResolve resolve, kit::ScriptReject)
{
    const std::string text = textArgument(params, "pushGameDetailPage");
    const auto parsed = kit::parseJSON(text);
    // The parameters can carry a member token, so the raw text must not be logged. Parsed values
    // are masked by key, unparsed text by scanning for the key.
    kit::log::info("游戏跳转参数--{}", parsed ? loggableGameParameters(parsed.value()) : loggableGameParametersText(text));
    const auto model = parsed ? GameModel::modelWithDictionary(parsed.value()) : nullptr;
    kit::MainQueue::async([model, resolve = std::move(resolve)] {
        auto navigation = rootNavigationController();
        if (!navigation) {
            kit::log::warn("pushGameDetailPage: there is no navigation stack to open the page on");
            return;
        }
        if (!pageOpener()) {
            kit::log::error("pushGameDetailPage: the app gave the commands no page opener; no page opens");
            return;
        }
        // The callback takes its own copy of resolve because it outlives this task. The promise is
        // answered with an empty array when the page opener's page calls back.
        navigation->pushViewController(pageOpener()->gamePage(model, [resolve] { resolve(kit::Value::array()); }), true);
    });
}

// Reads the key from the nested, lower-case "appkey", as in {"data": {"appkey": "abc"}}. A missing
// level or a key that is not text ends the task without registering.
void ReactNativeModule::JPushAppKey(const kit::Value& dictionary)
{
    kit::log::info("JPushAppKey: {}", kit::toJSON(dictionary));
    // The dictionary is copied into the task, since the caller's reference need not last until it
    // runs; the iterators below point into that copy.
    kit::MainQueue::async([dictionary] {
        if (!dictionary.is_object())
            return;
        const auto data = dictionary.find("data");
        if (data == dictionary.end() || !data->is_object()) {
            kit::log::warn("JPushAppKey: no \"data\" dictionary; no push registration");
            return;
        }
        const auto appKey = data->find("appkey");
        if (appKey == data->end() || !appKey->is_string()) {
            kit::log::warn("JPushAppKey: no \"appkey\" text in \"data\"; no push registration");
            return;
        }
        if (auto app = appShell())
            app->registerJPushWithAppKey(appKey->get<std::string>());
    });
}

void ReactNativeModule::clearCache()
{
    // Only Talvenor's own caches: never the user's whole cache directory.
    const std::filesystem::path caches = kit::Paths::cachesDirectory();
    // Deleting a directory tree can be slow, so it leaves the calling thread. With the error_code
    // overload a file that cannot be removed does not throw out of the task. The log line below
    // does not wait for the deletion.
    kit::GlobalQueue::async([caches] {
        std::error_code ignored;
        std::filesystem::remove_all(caches, ignored);
    });
    kit::log::info("============清除缓存============{}", caches.string());
}

void ReactNativeModule::iOSToast(const kit::Value& message)
{
    const std::string text = textArgument(message, "iOSToast");
    // The key window is looked up when the task runs, so the toast goes over whichever window is
    // key by then.
    kit::MainQueue::async([text] {
        auto window = kit::Window::keyWindow();
        if (!window) {
            kit::log::warn("iOSToast: no window to show \"{}\" over", text);
            return;
        }
        auto hud = kit::Hud::showHUDAddedTo(window, true);
        hud->setBezelStyle(kit::HudBackgroundStyleSolidColor);
        hud->setBezelColor(kit::Color::black(0.7));
        hud->setMode(kit::HudModeText);
        hud->setLabelText(text);
        hud->setLabelFont(kit::Font::systemFont(14));
        hud->setLabelColor(kit::Color::white());
        hud->hideAnimated(true, 1.0);
    });
}

void ReactNativeModule::changeOritentation(const kit::Value& orientation)
{
    const std::string text = textArgument(orientation, "changeOritentation");
    // Left unset here because both are assigned in each branch that goes on to queue work; any
    // other text returns first.
    long deviceOrientation;
    std::int64_t lock;
    if (text == "vertical") {
        deviceOrientation = kit::UIDeviceOrientationPortraitUpsideDown;
        lock = 2;
    } else if (text == "horizontal") {
        // A device turned to landscape left shows its interface in landscape right, which is what
        // lock 1 stands for in the shell.
        deviceOrientation = kit::UIDeviceOrientationLandscapeLeft;
        lock = 1;
    } else {
        return;
    }
    kit::MainQueue::async([deviceOrientation, lock] {
        auto& device = kit::Device::currentDevice();
        // Passing through Unknown makes the second write a change of value even when the device
        // already had the wanted orientation.
        device.setValueForKey("orientation", kit::UIDeviceOrientationUnknown);
        device.setValueForKey("orientation", deviceOrientation);
        if (auto app = appShell())
            app->setBlockRotation(lock);
    });
}

void ReactNativeModule::closeSplashImage()
{
    // Posted straight from the calling thread, with no hop to the main queue here.
    kit::NotificationCenter::defaultCenter().post(Notification_CLOSE_SPLASH_SCREEN);
}

void ReactNativeModule::addSplashImage()
{
    kit::NotificationCenter::defaultCenter().post(Notification_ADD_SPLASH_SCREEN);
}

void ReactNativeModule::verifyView(const kit::Value& configuration)
{
    auto configDic = captchaConfiguration(configuration);
    // A configuration that is no JSON object still starts the check, which registers with empty values;
    // the script layer is told at once that it failed, so a bundle waiting for "verifygetmsg" hears.
    const bool refused = !configDic;
    kit::log::info("跳转第三方验证");
    // The refusal is worked out beforehand because the task receives an empty object in place of a
    // missing configuration and could not tell it from a real "{}". The lambda is mutable so that
    // it can move the configuration on to the page opener.
    kit::MainQueue::async([configDic = configDic.value_or(kit::Value::object()), refused]() mutable {
        auto navigation = rootNavigationController();
        if (!navigation) {
            kit::log::warn("verifyView: there is no navigation stack to show the check over");
            return;
        }
        if (!pageOpener()) {
            kit::log::error("verifyView: the app gave the commands no page opener; no check starts");
            return;
        }
        auto controller = pageOpener()->captchaCheck(std::move(configDic));
        // The controller becomes a child before its view is first touched, so it already has its
        // parent when the view loads.
        navigation->addChildViewController(controller);
        // The first use of the view loads it, which starts the captcha.
        controller->view()->setFrame({});
        navigation->view()->addSubview(controller->view());
        // Sent after the check has been set up, with an empty object standing for the failed
        // result.
        if (refused)
            NativeCallReact::shareInstace()->callReactNativeVerifyResponse(kit::Value::object());
    });
}
