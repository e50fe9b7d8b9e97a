/*
 * Starts the demo site on the requested port, prints the address that start reports, then blocks
 * until interrupted and stops the site.
 */
#include "tools/DemoSiteCommand.h"

#include <cstdio>
#include <string>

#include "demo/DemoSite.h"
#include "tools/ServeCommand.h"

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

}  // namespace

int runDemoSiteCommand(int argc, char** argv)
{
    int status = 0;
    const auto port = parsePortOption(argc, argv, "demo-site", printDemoSiteHelp, status);
    // No port means the command ends here, with the status parsePortOption has set.
    if (!port)
        return status;

    auto site = DemoSite::create();
    const auto started = site->start(*port);
    if (!started) {
        std::fprintf(stderr, "talvenor demo-site: %s\n", started.error().c_str());
        return 1;
    }
    std::printf("%s\n", started.value().c_str());
    // The next call blocks, so a script reading the address through a pipe needs it flushed now.
    std::fflush(stdout);

    serveUntilInterrupted();
    site->stop();
    return 0;
}
