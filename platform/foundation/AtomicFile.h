#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace kit {

// Replaces files so that a reader, or the next start after a crash, finds either the old content or
// the new, never a mix and never nothing. The new bytes go to a temporary beside the target, are
// synced, then renamed over it, and the directory is synced. Stateless; any thread, but two writers
// of the same target must take turns (UserDefaults writes from its own serial queue).
class AtomicFile {
public:
    // With keepBackup, an existing target first becomes backupPath(target): it is hard-linked to a
    // temporary name that is renamed over the backup, so the target itself never goes missing.
    // Callers ask for that only when the current target is known to be good.
    static Status write(const std::filesystem::path& target, std::string_view bytes, bool keepBackup);

    // `<name>.bak` beside the target.
    static std::filesystem::path backupPath(const std::filesystem::path& target);
    // Every temporary for the target starts with this path: `.<name>.tmp-` beside it.
    static std::string temporaryPrefix(const std::filesystem::path& target);
    // Removes temporaries left by a write that crashed before its rename; gives how many went.
    static int removeLeftovers(const std::filesystem::path& target);

    // Renames a bad file to `<name>.corrupt-<YYYYmmdd-HHMMSS>`, numbering it if that name is taken, so
    // that neither it nor an earlier bad file is lost: what it held can still be looked at. Gives the
    // new path; the failure text names the path it tried.
    static Result<std::filesystem::path> moveAside(const std::filesystem::path& file);
};

}  // namespace kit
