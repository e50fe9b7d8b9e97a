#pragma once

#include <filesystem>

#include "platform/foundation/Result.h"

namespace kit {

// Talvenor's own directories under the XDG base directories. The environment is read on every call,
// so a changed XDG_* variable counts at once. Nothing here creates a directory except
// createDirectory. Any thread.
class Paths {
public:
    // ($XDG_CACHE_HOME or ~/.cache)/talvenor: what clearing the cache deletes, never the user's
    // whole cache directory.
    static std::filesystem::path cachesDirectory();
    // ($XDG_DATA_HOME or ~/.local/share)/talvenor
    static std::filesystem::path dataDirectory();
    // ($XDG_CONFIG_HOME or ~/.config)/talvenor: preferences live here.
    static std::filesystem::path configurationDirectory();
    // (the user's pictures directory, else ~/Pictures)/Talvenor: where saved pictures go.
    static std::filesystem::path picturesDirectory();
    // The user's download folder, else ~/Downloads (never the home folder itself): where a download the
    // member agreed to goes.
    static std::filesystem::path downloadsDirectory();
    // $HOME, or the password database's entry when HOME is unset or relative.
    static std::filesystem::path homeDirectory();

    // Creates the directory and its parents when missing; fine if it already exists.
    static Status createDirectory(const std::filesystem::path& directory);
};

}  // namespace kit
