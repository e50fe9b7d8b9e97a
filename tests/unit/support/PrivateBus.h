#pragma once

#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Unique.h"

namespace kit::testing {

using Connection = GRef<GDBusConnection>;

// Children started by a test die with it, so a failed run leaves no bus or distributor behind.
inline GRef<GSubprocessLauncher> launcher(GSubprocessFlags flags)
{
    auto made = GRef<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(flags));
    g_subprocess_launcher_set_child_setup(made.get(), [](gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
    return made;
}

// A message bus of the test's own: the user's session bus is never touched.
class PrivateBus {
public:
    // With a services folder, the bus starts the programs its .service files name (D-Bus activation).
    explicit PrivateBus(const std::filesystem::path& services = {})
    {
        // Its complaints (a container refusing it more file descriptors, say) are not the test's.
        auto starter = launcher(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
        if (services.empty()) {
            process_ = GRef<GSubprocess>::adopt(g_subprocess_launcher_spawn(
                starter.get(), nullptr, "dbus-daemon", "--session", "--print-address", "--nofork", nullptr));
        } else {
            const auto configuration = services / "bus.conf";
            std::ofstream(configuration) << "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                                            "<servicedir>" << services.string() << "</servicedir>"
                                            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
            const std::string option = "--config-file=" + configuration.string();
            process_ = GRef<GSubprocess>::adopt(g_subprocess_launcher_spawn(
                starter.get(), nullptr, "dbus-daemon", option.c_str(), "--print-address", "--nofork", nullptr));
        }
        if (!process_)
            return;
        const auto lines
            = GRef<GDataInputStream>::adopt(g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_.get())));
        Unique<char, g_free> line(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr));
        if (line)
            address_ = line.get();
    }
    ~PrivateBus()
    {
        if (!process_)
            return;
        g_subprocess_send_signal(process_.get(), SIGTERM);
        g_subprocess_wait(process_.get(), nullptr, nullptr);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

    // Asks the bus for the name (not queueing behind another owner): whether the connection owns it.
    static bool requestName(GDBusConnection* connection, const char* name)
    {
        constexpr guint32 doNotQueue = 4;
        constexpr guint32 primaryOwner = 1;
        const Unique<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name, doNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
        guint32 outcome = 0;
        if (reply)
            g_variant_get(reply.get(), "(u)", &outcome);
        return outcome == primaryOwner;
    }

    // A new connection that owns the name, as an app or a distributor does.
    Connection connectAs(const char* name) const
    {
        auto connection = connect();
        if (connection)
            requestName(connection.get(), name);
        return connection;
    }

    Connection connect() const
    {
        return Connection::adopt(g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
    }

private:
    GRef<GSubprocess> process_;
    std::string address_;
};

}  // namespace kit::testing
