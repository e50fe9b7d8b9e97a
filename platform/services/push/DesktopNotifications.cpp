#include "platform/services/push/DesktopNotifications.h"

#include <gio/gio.h>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Unique.h"

namespace kit {

struct DesktopNotifications::State {
    GRef<GApplication> application;
    GRef<GDBusConnection> bus;
    unsigned serial = 0;
};

DesktopNotifications::DesktopNotifications(GApplication* application, GDBusConnection* bus)
    : state_(std::make_shared<State>())
{
    state_->application = GRef<GApplication>::retain(application);
    state_->bus = GRef<GDBusConnection>::retain(bus);
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::capabilities(std::function<void(std::vector<std::string>)> answered)
{
    struct Pending {
        std::weak_ptr<State> state;
        std::function<void(std::vector<std::string>)> answered;
    };
    g_dbus_connection_call(
        state_->bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 10'000,
        nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            const Unique<GVariant, g_variant_unref> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
            const Unique<GError, g_error_free> failure(error);
            if (!pending->state.lock())
                return;
            std::vector<std::string> found;
            if (!reply) {
                log::info("notifications: no notification service on the session bus ({})", error->message);
                return pending->answered(found);
            }
            GVariantIter* names = nullptr;
            const char* name = nullptr;
            g_variant_get(reply.get(), "(as)", &names);
            while (g_variant_iter_loop(names, "&s", &name))
                found.emplace_back(name);
            g_variant_iter_free(names);
            pending->answered(std::move(found));
        },
        new Pending{state_, std::move(answered)});
}

void DesktopNotifications::show(const Notification& notification)
{
    const auto shown = GRef<GNotification>::adopt(g_notification_new(notification.title.c_str()));
    g_notification_set_body(shown.get(), notification.body.c_str());
    g_notification_set_default_action_and_target(shown.get(), (std::string("app.") + openAction).c_str(), "s",
                                                 notification.target.c_str());
    const std::string id = "talvenor-" + std::to_string(++state_->serial);
    g_application_send_notification(state_->application.get(), id.c_str(), shown.get());
}

}  // namespace kit
