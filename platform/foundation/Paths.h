#pragma once

#include <filesystem>
#include <optional>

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

    // The folder holding the program's shipped files (Info.plist, the bundle, assets, the demo site).
    // In a build folder they sit beside the executable; an installed program (<prefix>/bin/talvenor)
    // keeps them in <prefix>/share/talvenor. None when neither holds an Info.plist.
    static std::optional<std::filesystem::path> resourcesDirectory();
    // The folder WebKit loads our web-process extension from: beside the executable in a build folder,
    // <prefix>/<libdir>/talvenor/web-process-extensions when installed. None when neither exists.
    static std::optional<std::filesystem::path> webProcessExtensionsDirectory();

    // Creates the directory and its parents when missing; fine if it already exists.
    static Status createDirectory(const std::filesystem::path& directory);
    // The same for the app's own folders, which hold the member's data, pages' storage and caches:
    // each folder it makes is 0700, and the directory itself loses any access others had.
    static Status createPrivateDirectory(const std::filesystem::path& directory);
};

}  // namespace kit
