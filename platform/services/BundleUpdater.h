#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ObserverSlot.h"

namespace kit {

// What happened to an update, for the app's trace: "checked", "downloaded", "installed", "rolled back"
// or "refused", with the bundle version concerned and why, where there is one.
struct UpdateEvent {
    std::string event;
    std::string bundleVersion;
    std::string why;
};

// Over-the-air updates of the script bundle, and where the bundle for this launch lives.
//
// The current bundle is an installed update made for exactly this app version when one is installed
// and intact, else the bundle shipped with the app. Updates live in <data>/updates/<app version>/ (see
// update::UpdateStore); an update made for another app version is never taken.
//
// A newly installed bundle runs from the next launch, on trial: until it hides the launch screen (it
// drew and is alive). If the app dies, or the bundle throws, before that, the bundle before it comes
// back (at once for a throw, at the next launch for a death), and that bundle version is refused from
// then on.
//
// check() asks the station's update address for a manifest, and downloads, verifies (size, SHA-256,
// the Ed25519 signature over both) and installs what it offers, all on the URL session's queue.
// Any thread; every method is safe to call from several.
class BundleUpdater {
public:
    // Where updates come from: the address manifest.json is asked for under, the station's Ed25519
    // public key (base64), and the station code sent along.
    struct Source {
        std::string address;
        std::string publicKey;
        std::string station;
    };
    enum class Outcome {
        installed,
        // Nothing newer this app version may take: none offered, another app version's, an older or
        // equal or refused bundle version.
        nothingNew,
        // Offered, but failed verification: a bad manifest or signature, a wrong size or hash.
        refused,
        // The server or the disk failed: asked again at the next check.
        failed,
    };
    struct CheckResult {
        Outcome outcome = Outcome::failed;
        std::string bundleVersion;
        std::string why;
    };

    // `shippedBundleVersion` is the shipped bundle's version (a bundle version, else "0" is assumed).
    BundleUpdater(std::filesystem::path shippedBundle, std::string appVersion, std::string shippedBundleVersion = "0");
    ~BundleUpdater();
    BundleUpdater(const BundleUpdater&) = delete;
    BundleUpdater& operator=(const BundleUpdater&) = delete;

    // <data>/updates/<app version>; empty when the app version cannot name a directory (empty, ".",
    // "..", or holding a "/").
    std::filesystem::path updatesDirectory() const;

    // The bundle this launch runs, settled by the first call (later calls answer the same): a bundle
    // whose trial launch never ended is rolled back first; a newly installed one starts its trial.
    std::filesystem::path currentBundle();
    // The version of the current bundle: its update's, or the shipped bundle's.
    std::string currentBundleVersion();
    // The bundle hid the launch screen: a trial launch ends well.
    void launchDrew();
    // The bundle threw before hiding the launch screen: a bundle on trial is rolled back for the next
    // launch and refused from then on.
    void launchFailed(const std::string& why);

    // Looks for an update and installs it; `done` is told how it went, on the URL session's queue. A
    // check asked for while one is under way is skipped (nothingNew).
    void check(const Source& source, std::function<void(const CheckResult&)> done = {});

    static ObserverSlot<const UpdateEvent&>& events();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace kit
