#include "platform/gtk/SessionApplication.h"

#include <gtk/gtk.h>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Unique.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/gtk/InstallGtkWebEngine.h"

namespace kit::gtk {

struct SessionApplication::State {
    GRef<GApplication> application;
    GRef<GDBusConnection> bus;
    Handlers handlers;
};

std::unique_ptr<SessionApplication> SessionApplication::start(const std::string& appId, Handlers handlers)
{
    std::unique_ptr<SessionApplication> made(new SessionApplication);
    made->state_ = std::make_unique<State>();
    auto& state = *made->state_;
    state.handlers = std::move(handlers);
    if (!g_application_id_is_valid(appId.c_str())) {
        log::warn("application: \"{}\" is no application id; running off the session bus, without pushes", appId);
        return made;
    }
    GError* error = nullptr;
    state.bus = GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!state.bus) {
        // Without an address GLib last tries to start a bus through X11; without a display too, its
        // complaint is about the display, which the run has told of already.
        const bool neither = !g_getenv("DBUS_SESSION_BUS_ADDRESS") && !g_getenv("DISPLAY");
        const std::string why = neither ? "DBUS_SESSION_BUS_ADDRESS is not set" : error->message;
        log::warn("application: no session bus ({}); running alone, and pushes and notifications are unavailable", why);
        g_error_free(error);
        return made;
    }
    // With a display the desktop gets a GTK application, whose windows carry its id.
    const bool withDisplay = gdk_display_get_default() != nullptr;
    state.application = GRef<GApplication>::adopt(
        withDisplay ? G_APPLICATION(gtk_application_new(appId.c_str(), G_APPLICATION_DEFAULT_FLAGS))
                    : g_application_new(appId.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GApplication* application = state.application.get();
    g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
        if (auto& activate = static_cast<State*>(data)->handlers.activate)
            activate();
    }), &state);
    const auto open = GRef<GSimpleAction>::adopt(g_simple_action_new("open-notification", G_VARIANT_TYPE_STRING));
    g_signal_connect(open.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* target, gpointer data) {
        auto& handler = static_cast<State*>(data)->handlers.openNotification;
        if (handler && target)
            handler(g_variant_get_string(target, nullptr));
    }), &state);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(open.get()));
    if (!g_application_register(application, nullptr, &error)) {
        log::warn("application: cannot register {} on the session bus ({}); running alone", appId, error->message);
        g_error_free(error);
        state.application.reset();
        return made;
    }
    if (g_application_get_is_remote(application)) {
        log::info("application: {} is already running; asking it to come to the front", appId);
        g_application_activate(application);
        g_dbus_connection_flush_sync(state.bus.get(), nullptr, nullptr);
        made->role_ = Role::remote;
        return made;
    }
    made->role_ = Role::primary;
    if (auto host = installedHostWindow(); host && withDisplay)
        host->setApplication(GTK_APPLICATION(application));
    log::info("application: {} on the session bus", appId);
    return made;
}

SessionApplication::~SessionApplication() = default;

GApplication* SessionApplication::application() const
{
    return role_ == Role::primary ? state_->application.get() : nullptr;
}

GDBusConnection* SessionApplication::bus() const
{
    return state_->bus.get();
}

void SessionApplication::takeQueuedCalls()
{
    if (role_ != Role::primary)
        return;
    // The bus hands over what it held for the app as soon as the app owns its name, before the answer
    // to any later call; one round trip later it has all arrived and waits on the main context.
    const Unique<GVariant, g_variant_unref> id(g_dbus_connection_call_sync(
        state_->bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5'000, nullptr, nullptr));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace kit::gtk
