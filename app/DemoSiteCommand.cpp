/*
 * Checks the options, starts the site and then runs the main loop until SIGINT or SIGTERM sets a
 * flag, after which the site is stopped in order. Wrong usage returns 2, a site that cannot start
 * returns 1, and an ordinary stop returns 0.
 */
#include "app/DemoSiteCommand.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo/DemoSite.h"
#include "platform/foundation/MainQueue.h"

namespace {

void printDemoSiteHelp()
{
    std::puts("Usage: talvenor demo-site [--port N]\n"
              "\n"
              "Serves the embedded demo site (game, lottery and sports pages) on 127.0.0.1 until\n"
              "interrupted.\n"
              "\n"
              "  --port N   the port to listen on (default 0: any free port)");
}

gboolean stopServing(gpointer data)
{
    *static_cast<bool*>(data) = true;
    // The source stays installed, so a repeated signal merely sets the flag again and the later
    // removal still finds its source.
    return G_SOURCE_CONTINUE;
}

}  // namespace

int runDemoSiteCommand(int argc, char** argv)
{
    int port = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            printDemoSiteHelp();
            return 0;
        }
        if (option != "--port") {
            std::fprintf(stderr, "talvenor demo-site: unknown option '%s'\n\n", option.c_str());
            printDemoSiteHelp();
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "talvenor demo-site: --port needs a value\n");
            return 2;
        }
        const std::string value = argv[++i];
        char* end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        // An empty value needs its own test, since strtol leaves end at the terminator there too.
        // "80a" fails at the a, and numbers too big for a long are clamped, so the range test
        // rejects them.
        if (value.empty() || *end != '\0' || number < 0 || number > 65535) {
            std::fprintf(stderr, "talvenor demo-site: --port takes 0 to 65535, not \"%s\"\n", value.c_str());
            return 2;
        }
        port = static_cast<int>(number);
    }

    auto site = DemoSite::create();
    const auto started = site->start(port);
    if (!started) {
        std::fprintf(stderr, "talvenor demo-site: %s\n", started.error().c_str());
        return 1;
    }
    std::printf("%s\n", started.value().c_str());
    // Flushed before the loop blocks, so a program reading through a pipe gets the line at once.
    std::fflush(stdout);

    // The signals arrive as main-loop sources, so the site stops on the main thread like any other work.
    bool interrupted = false;
    const guint onInterrupt = g_unix_signal_add(SIGINT, stopServing, &interrupted);
    const guint onTerminate = g_unix_signal_add(SIGTERM, stopServing, &interrupted);
    kit::MainQueue::runUntil([&interrupted] { return interrupted; });
    // Both sources point at a local variable, so they must be gone before this function returns.
    g_source_remove(onInterrupt);
    g_source_remove(onTerminate);
    site->stop();
    return 0;
}
