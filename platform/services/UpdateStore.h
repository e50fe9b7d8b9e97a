#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"

namespace kit::update {

// A bundle installed for one app version.
struct InstalledBundle {
    std::string bundleVersion;
    // Of the bundle's bytes, lower-case hexadecimal: checked before each launch.
    std::string sha256;

    friend bool operator==(const InstalledBundle&, const InstalledBundle&) = default;
};

// How far a newly installed bundle has come: installed and never run; launched once and not yet past
// its launch screen; proven (it drew and was alive), which is also the state of any bundle that was
// never on trial.
enum class Trial { proven, untried, running };

// The current pointer: which installed bundle runs, and the one before it (what a failed trial goes
// back to). No current bundle means the one shipped with the app.
struct Pointer {
    std::optional<InstalledBundle> current;
    std::optional<InstalledBundle> previous;
    Trial trial = Trial::proven;
};

// What the updates of one app version have been, kept apart from the pointer so that a damaged pointer
// opens no way back to an older bundle: the highest bundle version ever installed, and the versions
// refused after failing their trial.
struct History {
    std::optional<std::string> highest;
    std::vector<std::string> refused;

    bool refuses(std::string_view bundleVersion) const;
    // Why the bundle version may not be installed (refused, or older than the highest); none when it may.
    std::optional<std::string> whyNotInstall(std::string_view bundleVersion) const;
};

// The installed updates of one app version, in their directory (<data>/updates/<app version>/):
//
//   <bundle version>/main.jsbundle   each installed bundle, at most the current and the previous one
//   current.json                     the pointer, replaced whole by one rename
//   history.json                     the history, likewise
//
// A bundle is written and synced under a temporary name, renamed into place, and only then does the
// pointer switch to it, so a crash at any moment leaves the old pointer and its bundle intact; what a
// crash leaves behind is removed by the next install. Not thread-safe: one owner (BundleUpdater) takes
// turns.
class UpdateStore {
public:
    explicit UpdateStore(std::filesystem::path directory)
        : directory_(std::move(directory))
    {
    }

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path bundleFile(const std::string& bundleVersion) const;

    // The pointer; none written yet is the shipped bundle's. One that cannot be read, is not JSON or
    // names no valid bundle version is logged and read as the shipped bundle's.
    Pointer read() const;
    Status write(const Pointer& pointer) const;
    // The history. A missing one (an install from before it, whose pointer held the refused versions)
    // is built from the pointer when that is sound, and written; a damaged one is logged and built
    // the same way.
    History history() const;
    Status write(const History& history) const;
    // Adds the bundle version to the history's refused ones.
    Status refuse(const std::string& bundleVersion) const;
    // Whether the bundle is on disk with the bytes its pointer recorded; says what is wrong otherwise.
    Status check(const InstalledBundle& bundle) const;

    // Installs the bytes as `bundleVersion` (valid, checked by the caller) and points at it, on trial;
    // the pointer's current bundle becomes the previous one when it is proven, else the previous one
    // stays. The history's highest version is raised first. Then removes what the pointer no longer
    // names. On failure (a full disk, say) the old pointer stands and nothing new is left behind.
    Result<Pointer> install(const std::string& bundleVersion, std::string_view bytes) const;
    // Removes every bundle directory and leftover the pointer does not name.
    void removeUnnamed(const Pointer& pointer) const;

private:
    std::filesystem::path pointerFile() const { return directory_ / "current.json"; }
    std::filesystem::path historyFile() const { return directory_ / "history.json"; }
    History historyFromPointer() const;

    std::filesystem::path directory_;
};

}  // namespace kit::update
