/*
 * Shared pieces for commands that run a server: reading their one option, the port, and then
 * keeping the main queue running until SIGINT or SIGTERM.
 */
#include "tools/ServeCommand.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/foundation/MainQueue.h"

// Returns the port, or nothing when the command should exit with `status`: 0 after --help, 2 after
// a bad option. When a port is returned, `status` means nothing, as it may already hold 2. If
// --port is repeated, the last one counts.
std::optional<int> parsePortOption(int argc, char** argv, const char* name, const std::function<void()>& printHelp,
                                   int& status)
{
    // Stays 0 when no --port is given.
    int port = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            printHelp();
            status = 0;
            return std::nullopt;
        }
        status = 2;
        if (option != "--port") {
            std::fprintf(stderr, "talvenor %s: unknown option '%s'\n\n", name, option.c_str());
            printHelp();
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "talvenor %s: --port needs a value\n", name);
            return std::nullopt;
        }
        const std::string value = argv[++i];
        char* end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        // The empty check is needed because strtol stops at once on "", where *end is already the
        // terminator; "80x" fails since *end is 'x'.
        if (value.empty() || *end != '\0' || number < 0 || number > 65535) {
            std::fprintf(stderr, "talvenor %s: --port takes 0 to 65535, not \"%s\"\n", name, value.c_str());
            return std::nullopt;
        }
        port = static_cast<int>(number);
    }
    return port;
}

void serveUntilInterrupted()
{
    bool interrupted = false;
    const auto stop = +[](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        // Keeps the source installed, so the ids are still valid when removed below.
        return G_SOURCE_CONTINUE;
    };
    const guint onInterrupt = g_unix_signal_add(SIGINT, stop, &interrupted);
    const guint onTerminate = g_unix_signal_add(SIGTERM, stop, &interrupted);
    kit::MainQueue::runUntil([&interrupted] { return interrupted; });
    // Both sources point at the local flag, so they must be gone before this function returns.
    g_source_remove(onInterrupt);
    g_source_remove(onTerminate);
}
