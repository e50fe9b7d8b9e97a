#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/script/ScriptBridgeDelegate.h"

namespace kit::bench {

// A benchmark's bundle, written to a temporary folder that goes with it: the tests' React Native app
// (its small element API on React Native's components, NativeModules and NativeEventEmitter as
// globals), then the benchmark's own script, so that it runs on React Native's JavaScript as a
// station's bundle does.
class BundleFile : public ScriptBridgeDelegate {
public:
    explicit BundleFile(const std::string& source)
    {
        std::string pattern = "/tmp/talvenor-bench-XXXXXX";
        directory_ = ::mkdtemp(pattern.data()) ? pattern : "/tmp";
        path_ = directory_ / "index.js";
        std::ofstream(path_) << reactNativeApp(source);
    }
    ~BundleFile() override { std::filesystem::remove_all(directory_); }
    std::string sourceURLForBridge(const std::shared_ptr<ScriptBridge>&) override { return path_.string(); }

    // The tests' React Native app with `source` after it.
    static std::string reactNativeApp(const std::string& source)
    {
        std::ifstream app(TALVENOR_HARNESS_BUNDLE, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(app)), std::istreambuf_iterator<char>());
        return text + "\n" + source;
    }

private:
    std::filesystem::path directory_;
    std::filesystem::path path_;
};

}  // namespace kit::bench
