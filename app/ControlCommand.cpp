/*
 * Turns a command line into one D-Bus call to a running app and prints the reply in a form that
 * suits its type. The words are parsed and checked before anything is sent, so a bad command costs
 * no call. Watching events is the exception: it subscribes to a signal and stays in a main loop.
 * The exit status is 0 for an answered call, 1 for a bus or call failure and 2 for wrong usage.
 */
#include "app/ControlCommand.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Control.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/Unique.h"

namespace {

constexpr const char* defaultAppId = "org.talvenor.Lobby";
// A drag or a tap returns once the finger is lifted; a screenshot of a big window takes a moment.
constexpr int callTimeoutMilliseconds = 30000;

void printHelp()
{
    std::printf("Usage: talvenor ctl [--app ID] COMMAND\n"
                "\n"
                "Drives a development run of the app (talvenor run --development) on the session bus.\n"
                "\n"
                "  tap X Y                  touch the window at a point (points from its top left)\n"
                "  drag X1 Y1 X2 Y2         move a finger from one point to another\n"
                "  key NAME                 left, right, up, down, enter, space or escape; shift+NAME too\n"
                "  rotate ORIENTATION       portrait, landscape, landscape-left, landscape-right, upside-down\n"
                "  screenshot FILE          save the window as PNG\n"
                "  tree                     the window's views as JSON\n"
                "  stack                    the navigation stack as JSON\n"
                "  events                   print the app's trace events as they happen, until interrupted\n"
                "\n"
                "  --app ID   the app's D-Bus name (default: CFBundleIdentifier from Info.plist, else %s)\n",
                defaultAppId);
}

// Both an unreadable identifier and an empty one fall back to the default.
std::string appIdFromInfo()
{
    const auto identifier = kit::InfoDictionary::main().string("CFBundleIdentifier");
    return identifier && !identifier.value().empty() ? identifier.value() : defaultAppId;
}

std::optional<double> number(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // The whole text must be a number: "12.5" passes, "12px" stops at the p, and an empty text
    // leaves end at its start.
    if (end == text || *end != '\0')
        return std::nullopt;
    return value;
}

// The method and its arguments for a command, or none (with a message) for a bad one.
std::optional<std::pair<std::string, GVariant*>> methodFor(const std::string& command,
                                                           const std::vector<std::string>& arguments)
{
    // Holds only the arguments that parse, so comparing its size with the expected count finds bad
    // ones. For "tap 10 x" there are two arguments but one number, and the command is refused.
    std::vector<double> numbers;
    for (const auto& argument : arguments) {
        if (const auto value = number(argument.c_str()))
            numbers.push_back(*value);
    }
    // Prints the usage message itself on a mismatch. The command then matches none of the later
    // names and falls through to the empty result.
    const auto needs = [&](size_t count, bool numeric) {
        if (arguments.size() == count && (!numeric || numbers.size() == count))
            return true;
        std::fprintf(stderr, "talvenor ctl: %s takes %zu %s\n", command.c_str(), count,
                     numeric ? "numbers" : "argument(s)");
        return false;
    };
    // The new variant has a floating reference, which the D-Bus call takes over, so nothing here
    // frees it.
    if (command == "tap" && needs(2, true))
        return std::pair{"Tap", g_variant_new("(dd)", numbers[0], numbers[1])};
    if (command == "drag" && needs(4, true))
        return std::pair{"Drag", g_variant_new("(dddd)", numbers[0], numbers[1], numbers[2], numbers[3])};
    if (command == "key" && needs(1, false))
        return std::pair{"Key", g_variant_new("(s)", arguments[0].c_str())};
    if (command == "rotate" && needs(1, false))
        return std::pair{"Rotate", g_variant_new("(s)", arguments[0].c_str())};
    if (command == "screenshot" && needs(1, false)) {
        std::error_code error;
        // The app may run in another working directory, so a relative file name is resolved
        // against this one first. If that fails, the name goes out as typed.
        const auto absolute = std::filesystem::absolute(arguments[0], error);
        return std::pair{"Screenshot", g_variant_new("(s)", (error ? arguments[0] : absolute.string()).c_str())};
    }
    if (command == "tree" && needs(0, false))
        return std::pair{"Tree", nullptr};
    if (command == "stack" && needs(0, false))
        return std::pair{"NavigationStack", nullptr};
    return std::nullopt;
}

int printEvents(GDBusConnection* bus, const std::string& appId)
{
    // Filters on sender, interface, signal and object path, so other programs' signals on the bus
    // do not reach the callback.
    g_dbus_connection_signal_subscribe(
        bus, appId.c_str(), Control::interfaceName, "Event", Control::objectPathOf(appId).c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer) {
            const char* line = nullptr;
            // The "&s" format borrows the string from the parameters: it must not be freed and is
            // valid only during the callback.
            g_variant_get(parameters, "(&s)", &line);
            std::printf("%s\n", line);
            // Output to a pipe is block buffered, so without the flush a reader would get events
            // late and in batches.
            std::fflush(stdout);
        },
        nullptr, nullptr);
    // The subscription delivers its signals through the default main context, which this loop
    // runs. Nothing quits the loop, so the command lasts until the process is interrupted.
    kit::Unique<GMainLoop, g_main_loop_unref> loop(g_main_loop_new(nullptr, FALSE));
    g_main_loop_run(loop.get());
    return 0;
}

}  // namespace

int runControlCommand(int argc, char** argv)
{
    std::optional<std::string> appId;
    // The first two words are the program and the subcommand.
    int next = 2;
    // The option counts only ahead of the command and with a value after it. A lone "--app" is
    // taken as the command and reported as unknown.
    if (next + 1 < argc && std::string(argv[next]) == "--app") {
        appId = argv[next + 1];
        next += 2;
    }
    if (next >= argc || std::string(argv[next]) == "--help") {
        printHelp();
        // Help that was asked for is a success; help shown because no command was given is a usage
        // error.
        return next >= argc ? 2 : 0;
    }
    const std::string command = argv[next];
    const std::vector<std::string> arguments(argv + next + 1, argv + argc);
    const std::string id = appId.value_or(appIdFromInfo());

    GError* error = nullptr;
    kit::Unique<GDBusConnection, g_object_unref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        std::fprintf(stderr, "talvenor ctl: no session bus: %s\n", error ? error->message : "");
        g_clear_error(&error);
        return 1;
    }
    // Handled before methodFor(), which has no entry for it, because events arrive as signals and
    // not as a reply.
    if (command == "events")
        return printEvents(bus.get(), id);
    const auto method = methodFor(command, arguments);
    if (!method) {
        // A known command gets here only with wrong arguments, and needs() has already said so.
        // Other names still lack a message. A command added to methodFor() must be added here too.
        if (command != "tap" && command != "drag" && command != "key" && command != "rotate" && command != "screenshot"
            && command != "tree" && command != "stack") {
            std::fprintf(stderr, "talvenor ctl: unknown command '%s'\n\n", command.c_str());
            printHelp();
        }
        return 2;
    }
    // Blocks until the reply or the timeout. No reply type is demanded, since the methods answer
    // differently; the type is tested below instead.
    kit::Unique<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
        bus.get(), id.c_str(), Control::objectPathOf(id).c_str(), Control::interfaceName, method->first.c_str(),
        method->second, nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMilliseconds, nullptr, &error));
    if (!reply) {
        if (error && g_dbus_error_is_remote_error(error))
            g_dbus_error_strip_remote_error(error);
        std::fprintf(stderr, "talvenor ctl: %s: %s\n", command.c_str(), error ? error->message : "no answer");
        g_clear_error(&error);
        return 1;
    }
    if (g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(s)"))) {
        const char* text = nullptr;
        g_variant_get(reply.get(), "(&s)", &text);
        std::printf("%s\n", text);
    } else if (g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(b)"))) {
        // D-Bus booleans are read into a gboolean, which is wider than bool. "not taken" still
        // exits with 0, because the call itself was answered.
        gboolean taken = FALSE;
        g_variant_get(reply.get(), "(b)", &taken);
        std::printf("%s\n", taken ? "taken" : "not taken");
    } else if (command == "screenshot") {
        std::printf("%s\n", arguments[0].c_str());
    }
    return 0;
}
