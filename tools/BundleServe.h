#pragma once

#include <filesystem>
#include <optional>

// `talvenor bundle serve APP_DIR [--port N]`: Metro's development server for a React Native app
// directory (bundle/tools/serve.js under Node.js, configured as `talvenor bundle build` bundles), on
// 127.0.0.1 alone, port 8081 unless asked otherwise. Node.js and Metro's workers run in a process group
// of their own; Ctrl-C, SIGTERM or SIGHUP goes on to the whole group, and whatever of it outlives Node.js
// is ended before the command returns. Its exit status: 0 when stopped by a signal or by the server
// itself, 1 when the server could not start or failed, 2 for a wrong command line.
int runBundleServe(int argc, char** argv);

struct BundleServeOptions {
    std::filesystem::path app;
    int port = 8081;
};

// The command line from argv[3] on; none, with a message on standard error, when it is wrong.
std::optional<BundleServeOptions> parseBundleServe(int argc, char** argv);
