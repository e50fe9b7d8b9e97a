#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/URL.h"
#include "platform/services/BundleSignature.h"
#include "platform/services/BundleUpdater.h"
#include "platform/services/UpdateStore.h"

namespace kit {

// What a BundleUpdater shares with the checks it started, which may outlive it; the launch's
// bookkeeping is in BundleUpdater.cpp, the steps of a check in BundleUpdateCheck.cpp.
struct BundleUpdater::State : std::enable_shared_from_this<BundleUpdater::State> {
    static void tell(const std::string& event, const std::string& bundleVersion, const std::string& why = {})
    {
        events().notify(UpdateEvent{event, bundleVersion, why});
    }

    std::filesystem::path shippedBundle;
    std::string appVersion;
    std::string shippedBundleVersion;
    std::optional<update::UpdateStore> store;

    std::mutex mutex;
    // Settled by the first currentBundle().
    struct Launch {
        std::filesystem::path bundle;
        std::string bundleVersion;
        // The installed bundle on trial in this launch, until the trial ends either way.
        std::optional<update::InstalledBundle> trial;
    };
    std::optional<Launch> launch;
    bool checking = false;

    // Under the mutex.
    Launch settleLaunch();
    // Back to the previous bundle, refusing the current one; answers the pointer that results.
    update::Pointer rollBack(update::Pointer pointer, const std::string& why);
    std::string installedOrShippedVersion(const update::Pointer& pointer) const
    {
        return pointer.current ? pointer.current->bundleVersion : shippedBundleVersion;
    }

    // The steps of a check, on the URL session's queue.
    void askForManifest(const Source& source, std::function<void(const CheckResult&)> done);
    void consider(const Source& source, const URL& manifestAddress, const std::string& body,
                  std::function<void(const CheckResult&)> done);
    void download(const update::Manifest& manifest, const URL& address, std::function<void(const CheckResult&)> done);
    CheckResult install(const update::Manifest& manifest, const std::string& bytes);
    void finish(const CheckResult& result, const std::function<void(const CheckResult&)>& done);
};

}  // namespace kit
