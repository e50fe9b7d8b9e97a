#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Unique.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/ShellCommand.h"
#include "tests/unit/support/PrivateBus.h"
#include "tests/unit/support/TemporaryDirectory.h"

// The program installed into a prefix of its own, as its package puts it under /usr: it starts from
// there with everything it ships found there, its desktop entry and metainfo pass the validators
// that software centres and desktops apply, and the bus starts it by its id.
namespace {

using kit::testing::TemporaryDirectory;

constexpr char appId[] = "org.talvenor.Lobby";

using kit::testing::runShellCommand;

std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

class InstalledProgramTest : public kit::testing::ProgramTest {
protected:
    void SetUp() override
    {
        const auto installed = runShellCommand(std::string("'") + CMAKE_COMMAND + "' --install '" + TALVENOR_BUILD_DIR
                                               + "' --prefix " + quoted(prefix()));
        ASSERT_EQ(installed.status, 0) << installed.output;
    }

    std::filesystem::path prefix() const { return home / "prefix"; }
};

TEST_F(InstalledProgramTest, StartsHeadlessFromItsPrefixWithEverythingItShips)
{
    const auto trace = home / "trace.jsonl";
    const auto started
        = runShellCommand("env XDG_DATA_HOME=" + quoted(home / "data") + " XDG_CACHE_HOME=" + quoted(home / "cache")
                          + " XDG_CONFIG_HOME=" + quoted(home / "config") + " " + quoted(prefix() / "bin" / "talvenor")
                          + " run --headless --exit-when-ready --trace " + quoted(trace));
    ASSERT_EQ(started.status, 0) << started.output;

    const std::string traced = TemporaryDirectory::read(trace);
    const auto shipped = prefix() / "share" / "talvenor";
    EXPECT_NE(traced.find("Script bundle loaded from " + (shipped / "bundle" / "main.jsbundle").string()),
              std::string::npos)
        << traced;
    EXPECT_NE(traced.find("demo site: serving " + (shipped / "demo" / "site").string()), std::string::npos) << traced;
    EXPECT_EQ(traced.find("no web-process extensions"), std::string::npos) << "the extension is found under the prefix";
}

TEST_F(InstalledProgramTest, ItsDesktopEntryAndMetainfoPassTheirValidatorsAndNameItsIcon)
{
    const auto share = prefix() / "share";
    const auto entry = runShellCommand("desktop-file-validate "
                                       + quoted(share / "applications" / (std::string(appId) + ".desktop")));
    EXPECT_EQ(entry.status, 0) << entry.output;
    EXPECT_EQ(entry.output, "") << "no warnings either";

    const auto metainfo = runShellCommand("appstreamcli validate --no-net "
                                          + quoted(share / "metainfo" / (std::string(appId) + ".metainfo.xml")));
    EXPECT_EQ(metainfo.status, 0) << metainfo.output;

    EXPECT_TRUE(
        std::filesystem::exists(share / "icons" / "hicolor" / "scalable" / "apps" / (std::string(appId) + ".svg")));
}

TEST_F(InstalledProgramTest, TheBusStartsItByItsIdAndItsWindowCarriesTheId)
{
    // What a desktop does with a DBusActivatable entry: it asks the bus to activate the app by its id,
    // and the bus starts the program that the installed service file names.
    const auto services = prefix() / "share" / "dbus-1" / "services";
    const std::string service = TemporaryDirectory::read(services / (std::string(appId) + ".service"));
    EXPECT_NE(service.find("Exec=" + (prefix() / "bin" / "talvenor").string() + " run\n"), std::string::npos)
        << service;

    kit::testing::PrivateBus bus(services);
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    const auto connection = bus.connect();
    ASSERT_TRUE(connection);
    // Empty once the app answered; the bus's error when it could not start it.
    std::optional<std::string> outcome;
    g_dbus_connection_call(
        connection.get(), appId, "/org/talvenor/Lobby", "org.freedesktop.Application", "Activate",
        g_variant_new("(a{sv})", nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, 60'000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer outcome) {
            GError* error = nullptr;
            const kit::Unique<GVariant, g_variant_unref> reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
            *static_cast<std::optional<std::string>*>(outcome) = error ? error->message : "";
            g_clear_error(&error);
        },
        &outcome);
    ASSERT_TRUE(eventually([&] { return outcome.has_value(); }));
    ASSERT_EQ(*outcome, "") << "the bus did not start the app";

    // Up once its bundle runs: the shipped lobby sets up pushes first, which offers the push connector.
    const auto call = [&](const char* name, const char* path, const char* interface, const char* method,
                          GVariant* parameters, const char* type) {
        return kit::Unique<GVariant, g_variant_unref>(
            g_dbus_connection_call_sync(connection.get(), name, path, interface, method, parameters,
                                        G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    };
    EXPECT_TRUE(eventually([&] {
        const auto found = call(appId, "/org/unifiedpush/Connector", "org.freedesktop.DBus.Introspectable",
                                "Introspect", nullptr, "(s)");
        const char* xml = nullptr;
        if (found)
            g_variant_get(found.get(), "(&s)", &xml);
        return xml && std::string(xml).find("org.unifiedpush.Connector1") != std::string::npos;
    })) << "the app the bus started did not run its bundle";

    // Desktops match the window with the entry by its class; X11 shows it to any client.
    if (std::getenv("DISPLAY")) {
        const std::string idClass = std::string("(\"") + appId + "\" \"" + appId + "\")";
        const auto windows = runShellCommand("xwininfo -root -tree").output;
        EXPECT_NE(windows.find(idClass), std::string::npos) << windows;
    }

    // The bus's child, not the test's: it is asked to stop through its pid, and leaves the bus.
    const auto pid = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "GetConnectionUnixProcessID", g_variant_new("(s)", appId), "(u)");
    ASSERT_TRUE(pid);
    guint32 process = 0;
    g_variant_get(pid.get(), "(u)", &process);
    ::kill(static_cast<pid_t>(process), SIGTERM);
    EXPECT_TRUE(eventually([&] {
        const auto owned = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                                g_variant_new("(s)", appId), "(b)");
        gboolean has = TRUE;
        if (owned)
            g_variant_get(owned.get(), "(b)", &has);
        return !has;
    }));
}

}  // namespace
