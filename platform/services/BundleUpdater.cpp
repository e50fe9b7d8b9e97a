/*
 * Chooses the bundle this launch runs, and keeps or rolls back a newly installed one by how its
 * first launch goes. The first call of currentBundle settles the choice from the store's pointer,
 * whose trial goes from untried to running before the new bundle runs. launchDrew then makes it
 * proven and launchFailed rolls it back; a launch that ends with neither leaves it running, which
 * the next launch takes as a failure. The state is shared with checks under way and guarded by its
 * mutex.
 */
#include "platform/services/BundleUpdater.h"

#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/services/BundleUpdaterState.h"

namespace kit {

using update::InstalledBundle;
using update::Pointer;
using update::Trial;

namespace {

// The version becomes one path component; anything that could climb out of updates/ is refused.
bool namesADirectory(const std::string& version)
{
    // An empty version would name updates/ itself, and a NUL would cut the path short in the
    // system's file calls. "2.1" passes; ".." and "a/b" do not.
    return !version.empty() && version != "." && version != ".." && version.find('/') == std::string::npos
        && version.find('\0') == std::string::npos;
}

}  // namespace

ObserverSlot<const UpdateEvent&>& BundleUpdater::events()
{
    // One slot for the whole process, made at the first call and shared by all updaters.
    static ObserverSlot<const UpdateEvent&> slot;
    return slot;
}

BundleUpdater::BundleUpdater(std::filesystem::path shippedBundle, std::string appVersion,
                             std::string shippedBundleVersion)
    : state_(std::make_shared<State>())
{
    state_->shippedBundle = std::move(shippedBundle);
    state_->appVersion = std::move(appVersion);
    // An unusable shipped version counts as "0", so that an offered bundle of version 1 or above
    // is newer than it.
    state_->shippedBundleVersion
        = update::isBundleVersion(shippedBundleVersion) ? std::move(shippedBundleVersion) : "0";
    // Otherwise the store stays empty: launches run the shipped bundle and checks are skipped.
    if (namesADirectory(state_->appVersion))
        state_->store.emplace(Paths::dataDirectory() / "updates" / state_->appVersion);
}

BundleUpdater::~BundleUpdater() = default;

std::filesystem::path BundleUpdater::updatesDirectory() const
{
    return state_->store ? state_->store->directory() : std::filesystem::path();
}

std::filesystem::path BundleUpdater::currentBundle()
{
    std::lock_guard lock(state_->mutex);
    // Settled once and then kept, so an update installed or rolled back while the app runs does
    // not change the answer until the next launch.
    if (!state_->launch)
        state_->launch = state_->settleLaunch();
    return state_->launch->bundle;
}

std::string BundleUpdater::currentBundleVersion()
{
    // Makes sure the launch is settled before it is read below. It comes before the lock because
    // currentBundle takes the same one.
    currentBundle();
    std::lock_guard lock(state_->mutex);
    return state_->launch->bundleVersion;
}

// Called with the mutex held. It may write the pointer, so it has to run once per launch: a second
// run would find its own trial marked as running and roll it back.
BundleUpdater::State::Launch BundleUpdater::State::settleLaunch()
{
    const Launch shipped{shippedBundle, shippedBundleVersion, std::nullopt};
    if (!store) {
        log::warn("Bundle updates: app version \"{}\" cannot name an update directory; using the shipped bundle {}",
                  appVersion, shippedBundle.string());
        return shipped;
    }
    // An install from before the history kept its refusals in the pointer: they move to the history
    // now, while the pointer is sound.
    store->history();
    Pointer pointer = store->read();
    // Example: the last launch marked bundle 5 as running and then crashed. This launch still
    // reads running, refuses 5 and goes on with the bundle before it.
    if (pointer.current && pointer.trial == Trial::running)
        pointer = rollBack(pointer, "the app stopped before the bundle drew its first screen at its trial launch");
    if (pointer.current) {
        if (const auto intact = store->check(*pointer.current); !intact) {
            const std::string damaged = pointer.current->bundleVersion;
            const std::string why = intact.error();
            log::error("Bundle updates: the installed bundle {} is damaged: {}", damaged, why);
            // Damage is not the bundle's fault: it is not refused, and may be installed again.
            pointer.current = pointer.previous && store->check(*pointer.previous) ? pointer.previous : std::nullopt;
            pointer.previous.reset();
            // The fallback has run before, so it gets no trial. If the write below fails, this
            // launch still uses the fallback, and the next one finds the damage again.
            pointer.trial = Trial::proven;
            if (const auto written = store->write(pointer); !written)
                log::error("Bundle updates: {}", written.error());
            tell("rolled back", damaged, why);
        }
    }
    // No current bundle means the shipped one, either because nothing was installed or because no
    // intact bundle was left above.
    if (!pointer.current) {
        log::info("Bundle updates: running the shipped bundle {} (version {})", shippedBundle.string(),
                  shippedBundleVersion);
        return shipped;
    }
    const InstalledBundle bundle = *pointer.current;
    Launch launch{store->bundleFile(bundle.bundleVersion), bundle.bundleVersion, std::nullopt};
    if (pointer.trial == Trial::untried) {
        pointer.trial = Trial::running;
        // Unrecorded, a trial that crashed could not be told at the next launch: run what ran before.
        if (const auto written = store->write(pointer); !written) {
            log::error("Bundle updates: cannot start the trial of bundle {} ({}); running the bundle before it",
                       bundle.bundleVersion, written.error());
            // The earlier bundle is used only if its files are still intact, with the shipped one
            // as the last resort.
            if (!pointer.previous || !store->check(*pointer.previous))
                return shipped;
            return Launch{store->bundleFile(pointer.previous->bundleVersion), pointer.previous->bundleVersion,
                          std::nullopt};
        }
        // Set only once the running trial is recorded; launchDrew and launchFailed do nothing
        // without it.
        launch.trial = bundle;
        log::info("Bundle updates: bundle {} is on trial in this launch, until it draws its first screen",
                  bundle.bundleVersion);
    }
    log::info("Bundle updates: running the installed bundle {} ({})", bundle.bundleVersion, launch.bundle.string());
    return launch;
}

// Called with the mutex held and with pointer.current set. Returns the pointer to go on with,
// whether or not it could be written.
Pointer BundleUpdater::State::rollBack(Pointer pointer, const std::string& why)
{
    const std::string failed = pointer.current->bundleVersion;
    pointer.current = pointer.previous && store->check(*pointer.previous) ? pointer.previous : std::nullopt;
    pointer.previous.reset();
    pointer.trial = Trial::proven;
    const std::string back = installedOrShippedVersion(pointer);
    // Refused first: a pointer switched back never lets the failed bundle be offered again. Unwritten,
    // the rollback still holds for this launch, and the next one tries again.
    Status written = store->refuse(failed);
    // Not written when the refusal failed: the pointer on disk then still says running, which is
    // what makes the next launch try again.
    if (written)
        written = store->write(pointer);
    if (!written) {
        log::error("Bundle updates: cannot record the rollback of bundle {}: {}", failed, written.error());
        return pointer;
    }
    // Only after the write: until then the pointer on disk still names the failed bundle, and its
    // files must not go.
    store->removeUnnamed(pointer);
    log::error("Bundle updates: bundle {} is rolled back to {} and refused from now on: {}", failed, back, why);
    tell("rolled back", failed, why);
    return pointer;
}

void BundleUpdater::launchDrew()
{
    std::lock_guard lock(state_->mutex);
    if (!state_->launch || !state_->launch->trial)
        return;
    // Taking the trial out lets only the first verdict count: an error thrown after the first
    // screen no longer rolls the bundle back.
    const InstalledBundle tried = *std::exchange(state_->launch->trial, std::nullopt);
    Pointer pointer = state_->store->read();
    // The pointer may have moved on since the launch, as when an update was installed before the
    // first screen. This verdict is about the bundle that ran and must not mark another one as
    // proven.
    if (pointer.current != tried || pointer.trial != Trial::running)
        return;
    pointer.trial = Trial::proven;
    // This has to reach the disk, because a pointer left at running is rolled back at the next
    // launch.
    if (const auto written = state_->store->write(pointer); !written) {
        log::error("Bundle updates: cannot record that bundle {} passed its trial: {}", tried.bundleVersion,
                   written.error());
        return;
    }
    // With the new bundle proven and recorded, bundles the pointer no longer names can go.
    state_->store->removeUnnamed(pointer);
    log::info("Bundle updates: bundle {} drew its first screen and passed its trial", tried.bundleVersion);
}

void BundleUpdater::launchFailed(const std::string& why)
{
    std::lock_guard lock(state_->mutex);
    if (!state_->launch || !state_->launch->trial)
        return;
    const InstalledBundle tried = *std::exchange(state_->launch->trial, std::nullopt);
    const Pointer pointer = state_->store->read();
    // Only the pointer changes here. The failed bundle stays this launch's bundle, and the one
    // before it runs from the next launch.
    if (pointer.current == tried && pointer.trial == Trial::running)
        state_->rollBack(pointer, "it threw before drawing its first screen: " + why);
}

}  // namespace kit
