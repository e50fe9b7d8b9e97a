#include "tools/BundleBuild.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Unique.h"

namespace fs = std::filesystem;

fs::path reactNativeToolchain()
{
    if (const char* chosen = std::getenv("TALVENOR_TOOLCHAIN"); chosen && *chosen)
        return chosen;
    return fs::path(TALVENOR_SOURCE_DIR) / "bundle";
}

bool hasReactNativeToolchain(const fs::path& tools, const char* command, const char* script)
{
    if (fs::exists(tools / "node_modules" / "metro") && fs::exists(tools / "tools" / script))
        return true;
    std::fprintf(stderr,
                 "%s: React Native's toolchain is not installed in %s: run scripts/deps (or name one with "
                 "TALVENOR_TOOLCHAIN)\n",
                 command, tools.c_str());
    return false;
}

namespace {

struct Options {
    fs::path app;
    fs::path out;
    bool dev = false;
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    bool haveApp = false;
    // The first three arguments are the program, `bundle` and `build`. The rest may come in any
    // order.
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        // A final `--out` has no value to take, so it drops to the last branch and is reported as
        // unexpected, like an unknown option or a second directory.
        if (argument == "--out" && i + 1 < argc) {
            options.out = argv[++i];
        } else if (argument == "--dev") {
            options.dev = true;
        } else if (!argument.starts_with("--") && !haveApp) {
            options.app = argument;
            haveApp = true;
        } else {
            std::fprintf(stderr, "talvenor bundle build: unexpected '%s'\n", argument.c_str());
            return std::nullopt;
        }
    }
    if (!haveApp || options.out.empty()) {
        std::fprintf(stderr, "talvenor bundle build: usage: talvenor bundle build APP_DIR --out FILE [--dev]\n");
        return std::nullopt;
    }
    return options;
}

}  // namespace

int runBundleBuild(int argc, char** argv)
{
    const auto options = parse(argc, argv);
    if (!options)
        return 2;
    const fs::path tools = reactNativeToolchain();
    const fs::path script = tools / "tools" / "build.js";
    if (!hasReactNativeToolchain(tools, "talvenor bundle build", "build.js"))
        return 1;
    // Node.js runs the script with its arguments as they are: no shell reads them.
    std::vector<std::string> arguments{"node", script.string(), fs::absolute(options->app).string(),
                                       fs::absolute(options->out).string()};
    if (options->dev)
        arguments.push_back("--dev");
    std::vector<char*> argvOfNode;
    for (auto& argument : arguments)
        argvOfNode.push_back(argument.data());
    argvOfNode.push_back(nullptr);
    GError* error = nullptr;
    int wait = 0;
    const bool ran = g_spawn_sync(nullptr, argvOfNode.data(), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN), nullptr, nullptr,
                                  nullptr, nullptr, &wait, &error);
    const kit::Unique<GError, g_error_free> spawnError(error);
    if (!ran) {
        std::fprintf(stderr, "talvenor bundle build: cannot run Node.js: %s\n", spawnError->message);
        return 1;
    }
    if (!g_spawn_check_wait_status(wait, nullptr)) {
        std::fprintf(stderr, "talvenor bundle build: Metro could not bundle %s\n", options->app.c_str());
        return 1;
    }
    return 0;
}
