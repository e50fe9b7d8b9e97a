/*
 * Turns what the app does into lines of JSON. attach() hangs closures on the hooks of the script,
 * logging, notification and ui layers; each closure packs its arguments into a Value and passes it
 * to record(), which stamps it, turns it into one line and, under a single mutex, writes it to the
 * file and hands it to the observer. The file and the observer are each optional, so the same path
 * serves a trace with or without a file. An observer that must see the first events has to be set
 * before attach().
 */
#include "tools/Trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/AppDelegate.h"
#include "app/AppDelegateAccess.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TypeName.h"
#include "platform/foundation/URL.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/ScriptEventEmitter.h"
#include "platform/services/BundleUpdater.h"
#include "platform/services/SplashScreen.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Hud.h"
#include "platform/ui/NavigationController.h"

namespace {

// No default case, so a compiler that checks enum switches can point out a level added later; a
// value outside the four falls through to "info".
const char* levelName(kit::log::Level level)
{
    switch (level) {
    case kit::log::Level::debug: return "debug";
    case kit::log::Level::info: return "info";
    case kit::log::Level::warn: return "warn";
    case kit::log::Level::error: return "error";
    }
    return "info";
}

// Keeps a missing text apart from an empty one: an alert without a title gets an empty Value, one
// whose title is "" gets that string.
kit::Value optionalText(const std::optional<std::string>& text)
{
    return text ? kit::Value(*text) : kit::Value();
}

}  // namespace

kit::Result<std::shared_ptr<Trace>> Trace::open(const std::filesystem::path& file)
{
    // The trace holds what the app logs and does: for its user alone, also when the file was there.
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The mode given to open() counts only when the file is created, so fchmod() narrows one that
    // already existed. A failure of any of the three calls leaves the handle null.
    std::FILE* handle = descriptor >= 0 && ::fchmod(descriptor, 0600) == 0 ? ::fdopen(descriptor, "w") : nullptr;
    if (!handle) {
        // Saved first, because close() may overwrite errno. The descriptor is closed by hand here
        // since no FILE took it over; on success fclose() closes it through the handle.
        const int reason = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        return kit::Result<std::shared_ptr<Trace>>::failure("cannot write the trace " + file.string() + ": " +
                                                            std::strerror(reason));
    }
    return std::shared_ptr<Trace>(new Trace(handle));
}

std::shared_ptr<Trace> Trace::withoutFile()
{
    return std::shared_ptr<Trace>(new Trace(nullptr));
}

// `fields` has to be an object, and its keys "t" and "type" are overwritten. The time and the JSON
// text are made before the lock is taken, so threads wait for each other only while a line is
// written and observed.
void Trace::record(const std::string& type, kit::Value fields)
{
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    fields["t"] = t;
    fields["type"] = type;
    const std::string line = kit::toJSON(fields);
    std::lock_guard lock(mutex_);
    if (file_) {
        std::fputs((line + "\n").c_str(), file_.get());
        // Flushed per line, so a reader can follow the file while the app runs and a crash loses
        // no line already recorded.
        std::fflush(file_.get());
    }
    // Still under the lock, which keeps the observer's order the same as the file's. The mutex is
    // not recursive, so an observer that came back into record(), directly or by logging through
    // the tap set in attach(), would block itself.
    if (observer_)
        observer_(line);
}

// Waits for a line being delivered, so once this returns the former observer is not called again.
// Must not be called from inside an observer, which already runs under this mutex.
void Trace::setObserver(Observer observer)
{
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void Trace::attach()
{
    // The hooks keep the trace for the rest of the process.
    auto self = shared_from_this();
    kit::ScriptEventEmitter::sentEvents().set([self](const std::string& name, const std::optional<kit::Value>& body) {
        kit::Value fields = {{"name", name}};
        // An event sent without a body has no "body" key at all.
        if (body)
            fields["body"] = *body;
        self->record("event", std::move(fields));
    });
    kit::NotificationCenter::defaultCenter().posts().set([self](const kit::Notification& notification) {
        self->record("notification", {{"name", notification.name}, {"object", notification.userInfo}});
    });
    kit::ScriptBridge::consoleLines().set([self](kit::log::Level level, const std::string& text) {
        self->record("console", {{"level", levelName(level)}, {"text", text}});
    });
    kit::log::setTap([self](kit::log::Level level, std::string_view text) {
        self->record("log", {{"level", levelName(level)}, {"text", std::string(text)}});
    });
    kit::NavigationController::transitions().set(
        [self](const std::string& action, const kit::ViewController& controller, bool animated) {
            self->record("navigation", {{"action", action}, {"controller", kit::typeNameOf(controller)}, {"animated", animated}});
        });
    kit::Hud::toasts().set([self](const std::string& text) { self->record("toast", {{"text", text}}); });
    kit::AlertController::shownAlerts().set([self](const kit::AlertController& alert) {
        kit::Value actions = kit::Value::array();
        // An untitled action still adds an entry, so positions in the list match those in the
        // alert.
        for (const auto& action : alert.actions())
            actions.push_back(optionalText(action->title()));
        self->record("alert", {{"title", optionalText(alert.title())}, {"message", optionalText(alert.message())},
                               {"actions", actions}});
    });
    kit::Application::shared().openedURLs().set([self](const kit::URL& url, bool opened) {
        self->record("openURL", {{"url", url.absoluteString()}, {"opened", opened}});
    });
    kit::NotificationCenter::defaultCenter().addObserver(
        kit::UIDeviceOrientationDidChangeNotification, nullptr, [self](const kit::Notification&) {
            // Looked up at each turn of the device rather than kept, as there may be no delegate;
            // "lock" is then an empty Value.
            auto app = appDelegate();
            self->record("orientation", {{"device", static_cast<long>(kit::Device::currentDevice().orientation())},
                                         {"lock", app ? kit::Value(app->blockRotation()) : kit::Value()}});
        });
    kit::SplashScreen::setObserver([self](bool shown) { self->record("splash", {{"shown", shown}}); });
    kit::BundleUpdater::events().set([self](const kit::UpdateEvent& update) {
        self->record("update", {{"event", update.event}, {"bundleVersion", update.bundleVersion}, {"why", update.why}});
    });
}
