#include "platform/services/BundleUpdater.h"

#include <unistd.h>

#include <system_error>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace kit {
namespace {

// The version becomes one path component; anything that could climb out of updates/ is refused.
bool namesADirectory(const std::string& version)
{
    return !version.empty() && version != "." && version != ".." && version.find('/') == std::string::npos
        && version.find('\0') == std::string::npos;
}

}  // namespace

BundleUpdater::BundleUpdater(std::filesystem::path shippedBundle, std::string appVersion)
    : shippedBundle_(std::move(shippedBundle))
    , appVersion_(std::move(appVersion))
{
}

std::filesystem::path BundleUpdater::installedBundlePath() const
{
    if (!namesADirectory(appVersion_))
        return {};
    return Paths::dataDirectory() / "updates" / appVersion_ / "main.jsbundle";
}

std::filesystem::path BundleUpdater::currentBundle() const
{
    const auto installed = installedBundlePath();
    if (installed.empty()) {
        log::warn("BundleUpdater: app version \"{}\" cannot name an update directory; using the shipped bundle {}",
                  appVersion_, shippedBundle_.string());
        return shippedBundle_;
    }
    std::error_code error;
    if (std::filesystem::is_regular_file(installed, error) && ::access(installed.c_str(), R_OK) == 0) {
        log::info("BundleUpdater: using the installed update {}", installed.string());
        return installed;
    }
    if (std::filesystem::exists(installed, error))
        log::warn("BundleUpdater: the installed update {} is not a readable file; using the shipped bundle {}",
                  installed.string(), shippedBundle_.string());
    else
        log::info("BundleUpdater: no update installed for {}; using the shipped bundle {}", appVersion_,
                  shippedBundle_.string());
    return shippedBundle_;
}

}  // namespace kit
