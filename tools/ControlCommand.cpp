#include "tools/ControlCommand.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/GRef.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/Unique.h"
#include "tools/Control.h"

namespace {

constexpr const char* defaultAppId = "org.talvenor.Lobby";
// A drag or a tap returns once the finger is lifted; a screenshot of a big window takes a moment.
constexpr int callTimeoutMilliseconds = 30000;

void printHelp(std::FILE* stream)
{
    std::fprintf(stream,
                 "Usage: talvenor ctl [--app ID] COMMAND\n"
                 "\n"
                 "Drives a development run of the app (talvenor run --development) on the session bus.\n"
                 "\n"
                 "  tap X Y                  touch the window at a point (points from its top left)\n"
                 "  drag X1 Y1 X2 Y2         move a finger from one point to another\n"
                 "  key NAME                 left, right, up, down, enter, space, escape, backspace, delete,\n"
                 "                           home, end or tab; shift+NAME too\n"
                 "  rotate ORIENTATION       portrait, landscape, landscape-left, landscape-right, upside-down\n"
                 "  screenshot FILE          save the window as PNG\n"
                 "  tree                     the window's views as JSON\n"
                 "  stack                    the navigation stack as JSON\n"
                 "  events                   print the app's trace events as they happen, until interrupted or\n"
                 "                           until nothing reads them\n"
                 "\n"
                 "  --app ID   the app's D-Bus name (default: CFBundleIdentifier from Info.plist, else %s)\n",
                 defaultAppId);
}

// A missing identifier and an empty one are treated alike: both give the default name.
std::string appIdFromInfo()
{
    const auto identifier = kit::InfoDictionary::main().string("CFBundleIdentifier");
    return identifier && !identifier.value().empty() ? identifier.value() : defaultAppId;
}

// Takes the text only when strtod consumes all of it: "12.5" gives 12.5 and "1e2" gives 100, while
// "12px" stops at the p and "" converts nothing, so both give none.
std::optional<double> number(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0')
        return std::nullopt;
    return value;
}

// A command of the client: the interface's method it calls and the arguments it takes, numbers (as
// doubles) or texts.
struct Command {
    const char* method;
    std::size_t arguments;
    // One flag covers all the arguments, so a command cannot mix numbers and texts.
    bool numeric;
};

// "events" has no entry because it listens to a signal instead of calling a method;
// runControlCommand handles it by name. The map is one static object returned by reference, so an
// iterator from one call can be compared with end() from another.
const std::map<std::string, Command>& commands()
{
    static const std::map<std::string, Command> known = {{"tap", {"Tap", 2, true}},
                                                         {"drag", {"Drag", 4, true}},
                                                         {"key", {"Key", 1, false}},
                                                         {"rotate", {"Rotate", 1, false}},
                                                         {"screenshot", {"Screenshot", 1, false}},
                                                         {"tree", {"Tree", 0, false}},
                                                         {"stack", {"NavigationStack", 0, false}}};
    return known;
}

// The method's parameters from the command's arguments, or none (with a message) when they do not fit.
std::optional<GVariant*> parametersFor(const std::string& name, const Command& command,
                                       std::vector<std::string> arguments)
{
    // This check comes first because the screenshot step below reads arguments[0] without looking
    // at the size.
    if (arguments.size() != command.arguments) {
        std::fprintf(stderr, "talvenor ctl: %s takes %zu %s\n", name.c_str(), command.arguments,
                     command.numeric ? "numbers" : "argument(s)");
        return std::nullopt;
    }
    // The app writes a screenshot where its own working folder would put a relative path.
    if (name == "screenshot") {
        // With an error_code, absolute() reports a failure instead of throwing, and the path is
        // then sent as typed.
        std::error_code error;
        if (const auto absolute = std::filesystem::absolute(arguments[0], error); !error)
            arguments[0] = absolute.string();
    }
    GVariantBuilder builder;
    // With no arguments the builder ends as the empty tuple, which is what tree and stack send.
    // `tap 10 20` ends as a tuple of two doubles, (10.0, 20.0).
    g_variant_builder_init(&builder, G_VARIANT_TYPE_TUPLE);
    for (const auto& argument : arguments) {
        if (!command.numeric) {
            g_variant_builder_add(&builder, "s", argument.c_str());
            continue;
        }
        const auto value = number(argument.c_str());
        if (!value) {
            std::fprintf(stderr, "talvenor ctl: %s takes numbers, not \"%s\"\n", name.c_str(), argument.c_str());
            // Values added before the bad one belong to the builder: for `tap 10 x` the 10 is
            // already in it and has to be released here.
            g_variant_builder_clear(&builder);
            return std::nullopt;
        }
        g_variant_builder_add(&builder, "d", *value);
    }
    // The tuple is returned with a floating reference. The D-Bus call takes it over; a caller that
    // never makes the call has to sink and unref it.
    return g_variant_builder_end(&builder);
}

// Prints each event as a line until interrupted, or until nobody reads what it prints: a reader that
// goes (`| grep -m1 …`) is noticed at once, not at the next event, and the command ends with status 0.
int printEvents(GDBusConnection* bus, const std::string& appId)
{
    // A write to a closed pipe fails instead of killing the process, so it ends as cleanly.
    std::signal(SIGPIPE, SIG_IGN);
    // A null context means the default main context, the same one that serves the signal
    // subscription and the descriptor watch below, so this one loop runs both callbacks.
    kit::Unique<GMainLoop, g_main_loop_unref> loop(g_main_loop_new(nullptr, FALSE));
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, appId.c_str(), Control::interfaceName, "Event", Control::objectPathOf(appId).c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer loop) {
            const char* line = nullptr;
            // "&s" borrows the text from parameters, so the line is valid only inside this
            // callback.
            g_variant_get(parameters, "(&s)", &line);
            // Output to a pipe is buffered in blocks, so without the flush an event would sit
            // unseen until the buffer filled. The flush is also where a failed write shows up.
            if (std::printf("%s\n", line) < 0 || std::fflush(stdout) != 0)
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
        },
        loop.get(), nullptr);
    // A pipe whose reader has gone reports an error on its writing end; a terminal that closed, a hang-up.
    const guint watch = g_unix_fd_add(
        STDOUT_FILENO, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR),
        +[](int, GIOCondition, gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            // The source has to stay attached: printEvents removes it by its id after the loop,
            // and that id would no longer exist if the callback dropped it here.
            return G_SOURCE_CONTINUE;
        },
        loop.get());
    g_main_loop_run(loop.get());
    // Both callbacks hold a bare pointer to the loop, so they are detached before the loop is
    // released at the end of the function.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_source_remove(watch);
    return 0;
}

}  // namespace

int runControlCommand(int argc, char** argv)
{
    std::optional<std::string> appId;
    // Arguments start after the program name and the word `ctl`. --app counts only directly before
    // the command: `ctl --app ID tap 10 20` moves next to 4, on tap. A lone --app without a value
    // is taken for a command and ends as an unknown one.
    int next = 2;
    if (next + 1 < argc && std::string(argv[next]) == "--app") {
        appId = argv[next + 1];
        next += 2;
    }
    // A missing command is a usage error, with help on stderr and status 2; --help is a normal
    // request, with help on stdout and status 0.
    if (next >= argc || std::string(argv[next]) == "--help") {
        printHelp(next >= argc ? stderr : stdout);
        return next >= argc ? 2 : 0;
    }
    const std::string command = argv[next];
    const std::vector<std::string> arguments(argv + next + 1, argv + argc);
    const std::string id = appId.value_or(appIdFromInfo());

    const auto known = commands().find(command);
    // For events, known stays at end(), so it must not be dereferenced until that command has
    // branched off.
    if (command != "events" && known == commands().end()) {
        std::fprintf(stderr, "talvenor ctl: unknown command '%s'\n\n", command.c_str());
        printHelp(stderr);
        return 2;
    }
    if (command == "events" && !arguments.empty()) {
        std::fprintf(stderr, "talvenor ctl: events takes no arguments\n");
        return 2;
    }
    std::optional<GVariant*> parameters;
    // The assignment inside the condition is intended. parametersFor has already printed its
    // message when it gives none, and for events the parameters stay empty.
    if (known != commands().end() && !(parameters = parametersFor(command, known->second, arguments)))
        return 2;

    GError* error = nullptr;
    const auto bus = kit::GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        std::fprintf(stderr, "talvenor ctl: no session bus: %s\n", error ? error->message : "");
        g_clear_error(&error);
        // No call will take over the floating tuple on this path, so it is sunk and released here.
        if (parameters)
            g_variant_unref(g_variant_ref_sink(*parameters));
        return 1;
    }
    // Leaves before the code below that needs both known and parameters, which events does not
    // have.
    if (command == "events")
        return printEvents(bus.get(), id);
    // The call consumes the floating parameters. No reply type is demanded, because the methods
    // answer in different shapes, which are told apart below.
    kit::Unique<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
        bus.get(), id.c_str(), Control::objectPathOf(id).c_str(), Control::interfaceName, known->second.method,
        *parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMilliseconds, nullptr, &error));
    if (!reply) {
        // GLib puts the D-Bus error name in front of a remote error's message; stripping it leaves
        // the app's own wording.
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
        gboolean taken = FALSE;
        g_variant_get(reply.get(), "(b)", &taken);
        std::printf("%s\n", taken ? "taken" : "not taken");
    } else if (command == "screenshot") {
        // Prints the path as the user typed it: parametersFor made only its own copy absolute.
        std::printf("%s\n", arguments[0].c_str());
    }
    return 0;
}
