/*
 * The entry point of the `talvenor` program: it installs the graphics backend, picks a command by
 * the first argument and returns that command's result as the exit status. The commands do their
 * own option parsing.
 */
#include <cstdio>
#include <cstring>

#include "platform/render/CairoGraphicsBackend.h"
#include "tools/BundleCommand.h"
#include "tools/ControlCommand.h"
#include "tools/DemoSiteCommand.h"
#include "tools/PushServiceCommand.h"
#include "tools/RenderCommand.h"
#include "tools/RunCommand.h"

namespace {

// The adjacent literals join into one string, and puts() adds the last line end. A command added
// to main() has to be listed here by hand, both in the usage lines and in the descriptions below
// them.
void printHelp()
{
    std::puts("Usage: talvenor [--version | --help | run [options] | render [DIR] | demo-site [--port N] |\n"
              "                push-service [--port N] | push [--app ID] FILE | ctl [--app ID] COMMAND |\n"
              "                bundle keygen DIR | bundle sign ...]\n"
              "\n"
              "Talvenor is the native shell of the phone app of a gaming, lottery and sports site.\n"
              "\n"
              "  --version     print the version and exit\n"
              "  --help        print this help and exit\n"
              "  run           start the app (talvenor run --help for its options)\n"
              "  render [DIR]  draw the app's screens without a display and save them as PNG in DIR\n"
              "                (docs/ by default)\n"
              "  demo-site     serve the embedded demo site on 127.0.0.1 until interrupted\n"
              "                (talvenor demo-site --help for its options)\n"
              "  push-service  run a development push distributor on the session bus until interrupted\n"
              "                (talvenor push-service --help for its options)\n"
              "  push FILE     push the bytes of FILE to the app through that distributor\n"
              "                (talvenor push --help for its options)\n"
              "  ctl COMMAND   drive a development run of the app from outside: tap, drag, key, rotate,\n"
              "                screenshot, tree, stack, events (talvenor ctl --help)\n"
              "  bundle        a station's tools for signed bundle updates: keygen, sign\n"
              "                (talvenor bundle --help)");
}

}  // namespace

// The tests run from top to bottom and the first match returns. Commands get argc and argv
// untouched, so their name is still argv[1] and their own arguments start at argv[2].
int main(int argc, char** argv)
{
    // Images and text go through the graphics backend that kit's ui layer is given, before any command
    // draws or lays out anything.
    kit::CairoGraphicsBackend::install();
    // Matches only when it stands alone: `talvenor --version x` has argc 3 and ends at the unknown
    // option message.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("talvenor %s\n", TALVENOR_VERSION);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0)
        return runRunCommand(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "demo-site") == 0)
        return runDemoSiteCommand(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "push-service") == 0)
        return runPushServiceCommand(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "bundle") == 0)
        return runBundleCommand(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "ctl") == 0)
        return runControlCommand(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "push") == 0)
        return runPushCommand(argc, argv);
    // At most one directory is taken: `talvenor render out` has argc 3 and runs, while `talvenor
    // render a b` has argc 4, falls through and exits with 2.
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0 && argc <= 3)
        return runRenderCommand(argc, argv);
    // A bare `talvenor` counts as asking for help and succeeds. Having returned here for argc 1,
    // the lines below can read argv[1].
    if (argc == 1 || (argc == 2 && std::strcmp(argv[1], "--help") == 0)) {
        printHelp();
        return 0;
    }
    // The complaint goes to stderr and the help to stdout; status 2 tells scripts that the command
    // line was wrong, not that a command failed.
    std::fprintf(stderr, "talvenor: unknown option '%s'\n\n", argv[1]);
    printHelp();
    return 2;
}
