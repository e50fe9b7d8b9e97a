#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/foundation/Log.h"

namespace kit {
namespace {

std::filesystem::path directoryOf(const std::filesystem::path& target)
{
    // A bare "a.json" has an empty parent, which cannot be opened as a directory; "." stands for
    // it.
    const auto parent = target.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

std::string lastError()
{
    return std::strerror(errno);
}

// write may take fewer bytes than offered: if 4 of 10 go out, the loop goes on with the other 6.
// Empty input succeeds without a call.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// The rename is only durable once the directory entry itself has reached the disk.
void syncDirectory(const std::filesystem::path& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Backing up is a courtesy: if it fails the new content is still written.
void keepBackupOf(const std::filesystem::path& target, const std::string& temporary)
{
    struct stat info {};
    // lstat does not follow links, so a symbolic link, like a missing target, gets no backup.
    if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    // link() will not replace an existing file, so the link gets a temporary name first and rename
    // then swaps out the older backup. The target keeps its name throughout.
    const std::string link = temporary + "b";
    ::unlink(link.c_str());
    if (::link(target.c_str(), link.c_str()) != 0) {
        log::warn("AtomicFile: cannot keep a backup of {}: {}", target.string(), lastError());
        return;
    }
    const auto backup = AtomicFile::backupPath(target);
    if (::rename(link.c_str(), backup.c_str()) != 0) {
        log::warn("AtomicFile: cannot keep a backup of {} as {}: {}", target.string(), backup.string(), lastError());
        ::unlink(link.c_str());
    }
}

}  // namespace

std::filesystem::path AtomicFile::backupPath(const std::filesystem::path& target)
{
    auto backup = target;
    backup += ".bak";
    return backup;
}

std::string AtomicFile::temporaryPrefix(const std::filesystem::path& target)
{
    return (directoryOf(target) / ("." + target.filename().string() + ".tmp-")).string();
}

Status AtomicFile::write(const std::filesystem::path& target, std::string_view bytes, bool keepBackup)
{
    // For "d/a.json" this is "d/.a.json.tmp-XXXXXX"; mkostemp writes the real name over the six
    // X's in place.
    std::string temporary = temporaryPrefix(target) + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Status::failure(fmt::format("cannot create a temporary file beside {}: {}", target.string(), lastError()));

    // Keep the target's permissions; a new file stays private to the user (mkstemp's 0600).
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);

    // Synced before the rename, or a crash could leave the target's name on incomplete content.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved now because close may change errno.
    const std::string writeError = written ? std::string() : lastError();
    // close stands first in the test so that the descriptor is released on both outcomes.
    if (::close(fd) != 0 || !written) {
        const std::string reason = written ? lastError() : writeError;
        ::unlink(temporary.c_str());
        return Status::failure(fmt::format("cannot write {}: {}", temporary, reason));
    }

    if (keepBackup)
        keepBackupOf(target, temporary);

    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string reason = lastError();
        ::unlink(temporary.c_str());
        return Status::failure(fmt::format("cannot replace {}: {}", target.string(), reason));
    }
    syncDirectory(directoryOf(target));
    return Done{};
}

// Must not run during a write to the same target, whose temporary file it would delete. An
// unreadable directory gives 0.
int AtomicFile::removeLeftovers(const std::filesystem::path& target)
{
    const auto directory = directoryOf(target);
    // Bare names are compared below, so this is temporaryPrefix without the directory; the two
    // must change together.
    const std::string prefix = "." + target.filename().string() + ".tmp-";
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    int removed = 0;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Kept apart from the loop's error, so one file that cannot be removed does not end the
        // search.
        std::error_code removeError;
        if (std::filesystem::remove(entries->path(), removeError))
            ++removed;
        else if (removeError)
            log::warn("AtomicFile: cannot remove the leftover {}: {}", entries->path().string(), removeError.message());
    }
    if (removed > 0)
        log::info("AtomicFile: removed {} temporary file(s) left beside {} by an interrupted write", removed, target.string());
    return removed;
}

Result<std::filesystem::path> AtomicFile::moveAside(const std::filesystem::path& file)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

    std::filesystem::path aside;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        aside = file;
        aside += attempt == 1 ? fmt::format(".corrupt-{}", stamp) : fmt::format(".corrupt-{}-{}", stamp, attempt);
        std::error_code error;
        // Only a name known to be taken is skipped; any other trouble is for rename to report.
        if (std::filesystem::symlink_status(aside, error).type() != std::filesystem::file_type::not_found && !error)
            continue;
        if (std::rename(file.c_str(), aside.c_str()) == 0)
            return aside;
        return Result<std::filesystem::path>::failure(
            fmt::format("could not be moved aside to {} ({})", aside.string(), std::strerror(errno)));
    }
    return Result<std::filesystem::path>::failure(
        fmt::format("could not be moved aside: {} and 99 numbered names are taken", aside.string()));
}

}  // namespace kit
