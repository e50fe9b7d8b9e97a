/*
 * Writes script source to index.js on construction and answers that path when a bridge asks for
 * its source URL, so the object must live until the bridge has read it.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/script/ScriptBridgeDelegate.h"

namespace kit::bench {

// A benchmark's bundle, written to a temporary folder that goes with it.
class BundleFile : public ScriptBridgeDelegate {
public:
    explicit BundleFile(const std::string& source)
    {
        std::string pattern = "/tmp/talvenor-bench-XXXXXX";
        directory_ = ::mkdtemp(pattern.data()) ? pattern : "/tmp";
        path_ = directory_ / "index.js";
        // The unnamed stream closes when this statement ends, so the text is flushed before the
        // path is handed out.
        std::ofstream(path_) << source;
    }
    ~BundleFile() override { std::filesystem::remove_all(directory_); }
    std::string sourceURLForBridge(const std::shared_ptr<ScriptBridge>&) override { return path_.string(); }

private:
    std::filesystem::path directory_;
    std::filesystem::path path_;
};

}  // namespace kit::bench
