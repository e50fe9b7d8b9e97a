#include "app/AppDelegate.h"

#include "app/BundleUpdatesModule.h"
#include "common/BuiltinSite.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/Log.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/ScriptModuleRegistry.h"
#include "platform/script/ScriptSplashScreenModule.h"

// Registered with the delegate's own file: the app library is a static library, which leaves out a
// module's file when nothing refers to it.
KIT_SCRIPT_MODULE(BundleUpdatesModule, "TalvenorUpdates");

namespace {

// A return to the foreground looks for an update at most this often.
constexpr std::chrono::hours foregroundCheckInterval{1};

std::string infoText(const char* key)
{
    const auto value = kit::InfoDictionary::main().string(key);
    return value ? value.value() : std::string();
}

}  // namespace

kit::BundleUpdater& AppDelegate::bundleUpdater()
{
    if (!bundleUpdater_) {
        // The shipped bundle's version; a station that never set one ships "0".
        const auto shippedVersion = infoText("TalvenorBundleVersion");
        bundleUpdater_ = std::make_unique<kit::BundleUpdater>(shippedBundle_, appVersion_,
                                                              shippedVersion.empty() ? "0" : shippedVersion);
    }
    return *bundleUpdater_;
}

std::string AppDelegate::runningBundleVersion() const
{
    return bundleChosen_ ? bundleUpdater_->currentBundleVersion() : std::string();
}

// A bundle on trial passes when it hides the launch screen itself, and fails when it throws first.
void AppDelegate::watchBundleLaunch()
{
    std::weak_ptr<AppDelegate> weak = shared_from_this();
    kit::ScriptSplashScreenModule::hiddenByBundle().set([weak] {
        if (auto self = weak.lock())
            self->bundleUpdater().launchDrew();
    });
    kit::ScriptBridge::errors().set([weak](const kit::ScriptError& error) {
        if (auto self = weak.lock())
            self->bundleUpdater().launchFailed(error.describe());
    });
}

// Info.plist's TalvenorUpdateURL and TalvenorUpdatePublicKey; "builtin" for both names the builtin
// site's update. Without an address there are no checks.
std::optional<kit::BundleUpdater::Source> AppDelegate::updateSource() const
{
    const std::string address = infoText("TalvenorUpdateURL");
    const std::string publicKey = infoText("TalvenorUpdatePublicKey");
    const std::string station = infoText("stationCode");
    if (address.empty())
        return std::nullopt;
    if (address == "builtin") {
        const auto site = BuiltinSite::installed();
        const auto key = site ? site->updatePublicKey() : std::nullopt;
        if (!key || site->address().empty()) {
            kit::log::warn("Bundle updates: TalvenorUpdateURL is \"builtin\" but the builtin site offers no update");
            return std::nullopt;
        }
        return kit::BundleUpdater::Source{site->address() + "/update", *key, station};
    }
    if (publicKey.empty() || publicKey == "builtin") {
        kit::log::error("Bundle updates: TalvenorUpdatePublicKey must be the station's own key for {}; no checks",
                        address);
        return std::nullopt;
    }
    return kit::BundleUpdater::Source{address, publicKey, station};
}

void AppDelegate::checkForBundleUpdate(bool now)
{
    // A development server's bundle is the one to run, whatever the updater has.
    if (!developmentServerBundle_.empty())
        return;
    const auto time = std::chrono::steady_clock::now();
    if (!now && (!lastUpdateCheck_ || time - *lastUpdateCheck_ < foregroundCheckInterval))
        return;
    const auto source = updateSource();
    if (!source)
        return;
    lastUpdateCheck_ = time;
    bundleUpdater().check(*source);
}
