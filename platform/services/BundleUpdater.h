#pragma once

#include <filesystem>
#include <string>

namespace kit {

// Says where the script bundle for this app version lives: an update installed for exactly this
// version, else the bundle shipped with the app. Updates live in
// <data directory>/updates/<app version>/main.jsbundle; an update made for another version is never
// taken. Owned by the app delegate; immutable, so any thread may ask.
class BundleUpdater {
public:
    BundleUpdater(std::filesystem::path shippedBundle, std::string appVersion);

    // Where an update for this version would be installed; empty when the version cannot name a
    // directory (empty, ".", "..", or holding a "/").
    std::filesystem::path installedBundlePath() const;
    // The installed update when it is a readable file, else the shipped bundle. Logs which.
    std::filesystem::path currentBundle() const;

    const std::filesystem::path& shippedBundle() const { return shippedBundle_; }
    const std::string& appVersion() const { return appVersion_; }

private:
    std::filesystem::path shippedBundle_;
    std::string appVersion_;
};

}  // namespace kit
