#pragma once

#include <filesystem>

// `talvenor bundle build APP_DIR --out FILE [--dev]`: bundles a React Native app directory for ios with
// the pinned Metro (bundle/tools/build.js under Node.js), writing FILE, FILE.map and the app's pictures
// under assets/ beside FILE. Its exit status: 0 when bundled, 1 when bundling failed, 2 for a wrong
// command line.
int runBundleBuild(int argc, char** argv);

// The pinned React Native toolchain: $TALVENOR_TOOLCHAIN, else the source tree's bundle/, where
// scripts/deps installs it.
std::filesystem::path reactNativeToolchain();
// Whether `tools` holds Metro and bundle/tools/`script`; when not, `command` says so on standard error.
bool hasReactNativeToolchain(const std::filesystem::path& tools, const char* command, const char* script);
