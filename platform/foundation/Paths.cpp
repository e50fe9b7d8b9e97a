/*
 * Works out where the program's files live from environment variables, the password database,
 * GLib's user directories and the path of the running executable. The lookups try their sources in
 * order and create nothing; those for shipped files return none when no candidate exists. The two
 * create functions report trouble as a Status, and the private one also tightens the permissions
 * of the final directory.
 */
#include "platform/foundation/Paths.h"

#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace kit {
namespace {

// The XDG rules: a variable that is unset, empty or relative is ignored.
std::filesystem::path baseDirectory(const char* variable, const char* fallbackUnderHome)
{
    // An empty value makes an empty path, which is not absolute, so one test covers both empty and
    // relative. With XDG_CACHE_HOME=cache and HOME=/home/me, the cache base is /home/me/.cache.
    if (const char* value = std::getenv(variable)) {
        std::filesystem::path path(value);
        if (path.is_absolute())
            return path;
    }
    return Paths::homeDirectory() / fallbackUnderHome;
}

std::optional<std::filesystem::path> executableDirectory()
{
    std::error_code error;
    // The kernel's link names the running binary itself, so neither the working directory nor PATH
    // matters.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return executable.parent_path();
}

// The first of the build folder's place and the installed place that exists.
std::optional<std::filesystem::path> besideOrInstalled(const std::filesystem::path& beside,
                                                       const std::filesystem::path& installed)
{
    std::error_code error;
    // An error while testing a candidate counts as absent, and the search moves on.
    for (const auto& candidate : {beside, installed})
        if (std::filesystem::exists(candidate, error))
            return candidate;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> Paths::resourcesDirectory()
{
    const auto directory = executableDirectory();
    if (!directory)
        return std::nullopt;
    const auto installed = directory->parent_path() / "share" / "talvenor";
    // Looks for the file rather than its folder: the executable's own folder exists either way and
    // would hide the installed one.
    const auto found = besideOrInstalled(*directory / "Info.plist", installed / "Info.plist");
    if (!found)
        return std::nullopt;
    return found->parent_path();
}

std::optional<std::filesystem::path> Paths::webProcessExtensionsDirectory()
{
    const auto directory = executableDirectory();
    if (!directory)
        return std::nullopt;
    return besideOrInstalled(*directory / "web-process-extensions",
                             directory->parent_path() / TALVENOR_INSTALL_LIBDIR / "talvenor" / "web-process-extensions");
}

std::filesystem::path Paths::homeDirectory()
{
    if (const char* home = std::getenv("HOME")) {
        std::filesystem::path path(home);
        if (path.is_absolute())
            return path;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    // The entry's strings point into this buffer, so pw_dir is turned into a path before the
    // buffer goes. An entry that does not fit makes the call fail, and the root directory is
    // returned.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::filesystem::path Paths::cachesDirectory()
{
    return baseDirectory("XDG_CACHE_HOME", ".cache") / "talvenor";
}

std::filesystem::path Paths::dataDirectory()
{
    return baseDirectory("XDG_DATA_HOME", ".local/share") / "talvenor";
}

std::filesystem::path Paths::configurationDirectory()
{
    return baseDirectory("XDG_CONFIG_HOME", ".config") / "talvenor";
}

std::filesystem::path Paths::picturesDirectory()
{
    // GLib reads user-dirs.dirs once and caches it; that is the desktop's own answer, so we take it.
    const gchar* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    // GLib returns null when it knows no such directory; that and a relative path both lead to the
    // fallback.
    if (pictures && std::filesystem::path(pictures).is_absolute())
        return std::filesystem::path(pictures) / "Talvenor";
    return homeDirectory() / "Pictures" / "Talvenor";
}

std::filesystem::path Paths::downloadsDirectory()
{
    // xdg-user-dirs names the home folder itself for a folder the user turned off; files never go there.
    const gchar* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (downloads && std::filesystem::path(downloads).is_absolute() &&
        std::filesystem::path(downloads).lexically_normal() != homeDirectory().lexically_normal())
        return downloads;
    return homeDirectory() / "Downloads";
}

Status Paths::createDirectory(const std::filesystem::path& directory)
{
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        return Status::failure(fmt::format("cannot create the directory {}: {}", directory.string(), error.message()));
    if (!std::filesystem::is_directory(directory, error))
        return Status::failure(fmt::format("{} exists but is not a directory", directory.string()));
    return Done{};
}

Status Paths::createPrivateDirectory(const std::filesystem::path& directory)
{
    namespace fs = std::filesystem;
    // Made one by one with mkdir's mode, which a umask can only narrow.
    fs::path made;
    // For /home/me/a the steps are /, /home, /home/me and /home/me/a. Folders that exist answer
    // EEXIST and keep their mode.
    for (const auto& part : directory) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            return Status::failure(fmt::format("cannot create the directory {}: {}", made.string(),
                                               std::error_code(errno, std::generic_category()).message()));
    }
    std::error_code error;
    // EEXIST above also covers a plain file, which is refused here. A symbolic link is followed,
    // so a link to a directory passes and the permissions below are those of its target.
    const auto status = fs::status(directory, error);
    if (!fs::is_directory(status))
        return Status::failure(fmt::format("{} exists but is not a directory", directory.string()));
    // One made before (by an older version, or by WebKit) may be open to others.
    constexpr auto others = fs::perms::group_all | fs::perms::others_all;
    // A directory at 0755 shares 0055 with the mask and ends at 0700; the owner's bits are not
    // touched.
    if ((status.permissions() & others) != fs::perms::none)
        fs::permissions(directory, others, fs::perm_options::remove, error);
    if (error)
        return Status::failure(fmt::format("cannot keep others out of {}: {}", directory.string(), error.message()));
    return Done{};
}

}  // namespace kit
