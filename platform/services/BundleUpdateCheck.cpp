/*
 * Carries one update check from the station's manifest to an installed bundle. check claims the
 * `checking` flag, askForManifest fetches the manifest, consider decides whether its bundle is
 * wanted and properly signed, download fetches it and install compares and stores it. A check that
 * has started ends in finish, whatever its outcome, which reports it, clears the flag and calls
 * `done`. finish takes the mutex itself, so the steps before it have let go of the lock by then.
 */
#include <fmt/format.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/URLSession.h"
#include "platform/services/BundleUpdaterState.h"

// A check for an update: the manifest, then the bundle, each on the URL session's queue, then the
// install under the updater's lock.
namespace kit {

namespace {

// A manifest is a few hundred bytes; a bundle is script text, a few megabytes at most.
constexpr std::size_t mostManifestBytes = 64 * 1024;
// 33554432 bytes; a manifest that promises more is refused before its bundle is asked for.
constexpr std::uint64_t mostBundleBytes = 32 * 1024 * 1024;
// In seconds, for the manifest and for the bundle separately.
constexpr double requestTimeout = 30;

}  // namespace

void BundleUpdater::check(const Source& source, std::function<void(const CheckResult&)> done)
{
    // Decided under the lock but reported after it, so `done` does not run with the mutex held.
    std::optional<CheckResult> skipped;
    {
        std::lock_guard lock(state_->mutex);
        // Without a store there is nowhere to install to. The later steps use the store without
        // testing it again and rely on this.
        if (!state_->store)
            skipped = CheckResult{Outcome::nothingNew, "", "the app version cannot name an update directory"};
        else if (state_->checking)
            skipped = CheckResult{Outcome::nothingNew, "", "a check is already under way"};
        else
            state_->checking = true;
    }
    if (!skipped) {
        state_->askForManifest(source, std::move(done));
        return;
    }
    // Not passed through finish, which would clear `checking` while the check that owns it is
    // still running.
    log::info("Bundle updates: no check: {}", skipped->why);
    if (done)
        done(*skipped);
}

void BundleUpdater::State::askForManifest(const Source& source, std::function<void(const CheckResult&)> done)
{
    std::string base = source.address;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const auto address = URL::parse(fmt::format("{}/manifest.json?appVersion={}&station={}", base,
                                                percentEncode(appVersion, URLUnreservedCharactersOnly),
                                                percentEncode(source.station, URLUnreservedCharactersOnly)));
    if (!address || !address->isHTTP()) {
        finish({Outcome::failed, "", fmt::format("\"{}\" is not an http or https address", source.address)}, done);
        return;
    }
    URLRequest request(*address);
    request.timeoutInterval = requestTimeout;
    request.maximumBodyBytes = mostManifestBytes;
    request.cachePolicy = NSURLRequestReloadIgnoringLocalCacheData;
    // Caches on the way must not answer with an older manifest either.
    request.setValue("no-cache", "Cache-Control");
    request.setValue("no-cache", "Pragma");
    // The request may outlast the BundleUpdater that started it; the callback's own reference
    // keeps the state alive until then.
    auto self = shared_from_this();
    URLSession::shared()
        ->dataTask(std::move(request),
                   [self, source, manifestAddress = *address, done = std::move(done)](
                       std::string body, std::optional<HTTPURLResponse> response, std::optional<URLError> error) {
                       if (error || !response) {
                           self->finish({Outcome::failed, "",
                                         "the update server did not answer: " + (error ? error->description : "")},
                                        done);
                       } else if (response->statusCode == 204 || response->statusCode == 404) {
                           // Both statuses are an ordinary answer from a station with nothing to
                           // offer, not a failure.
                           self->finish({Outcome::nothingNew, "", "the station offers no update"}, done);
                       } else if (response->statusCode != 200) {
                           self->finish({Outcome::failed, "",
                                         fmt::format("the update server answered status {}", response->statusCode)},
                                        done);
                       } else {
                           self->consider(source, manifestAddress, body, done);
                       }
                   })
        ->resume();
}

// The tests that end in "nothing new" come first and only compare versions; the signature is
// checked before the manifest's size and url are put to use.
void BundleUpdater::State::consider(const Source& source, const URL& manifestAddress, const std::string& body,
                                    std::function<void(const CheckResult&)> done)
{
    const auto parsed = update::parseManifest(body);
    if (!parsed) {
        finish({Outcome::refused, "", parsed.error()}, done);
        return;
    }
    const update::Manifest& manifest = parsed.value();
    const std::string& offered = manifest.bundleVersion;
    // A bundle is offered only to the app version it was made for, compared as exact text: "1.2"
    // and "1.2.0" differ.
    if (manifest.appVersion != appVersion) {
        finish({Outcome::nothingNew, offered, fmt::format("it is made for app version {}", manifest.appVersion)}, done);
        return;
    }
    std::string installed;
    // Both answers come from the store under one lock, so they describe the same moment. They are
    // copied out because finish locks the mutex again.
    std::optional<std::string> notAllowed;
    {
        std::lock_guard lock(mutex);
        installed = installedOrShippedVersion(store->read());
        notAllowed = store->history().whyNotInstall(offered);
    }
    if (notAllowed) {
        finish({Outcome::nothingNew, offered, *notAllowed}, done);
        return;
    }
    // An equal version counts as installed: with "2.1" installed, "2.1" and "2.1.0" are nothing
    // new and "2.1.1" goes on.
    if (update::compareBundleVersions(offered, installed) <= 0) {
        finish({Outcome::nothingNew, offered, fmt::format("it is not newer than bundle {}", installed)}, done);
        return;
    }
    // `manifest` still belongs to the station's unproven answer up to here; from here on its size
    // and hash are known to be the ones signed with the station's key.
    if (const auto verified = update::verify(manifest, source.publicKey); !verified) {
        finish({Outcome::refused, offered, verified.error()}, done);
        return;
    }
    // This also bounds the conversion and the + 1 in download: at most 33554433, which fits a
    // size_t of 32 bits.
    if (manifest.size > mostBundleBytes) {
        finish({Outcome::refused, offered, fmt::format("{} bytes is more than a bundle may have", manifest.size)},
               done);
        return;
    }
    // A relative url such as "main.js" is taken from beside the manifest. The signature does not
    // cover the url, so what arrives from there is judged by its size and hash in install.
    const auto address = manifestAddress.resolving(manifest.url);
    if (!address || !address->isHTTP()) {
        finish({Outcome::refused, offered, "its \"url\" is not an http or https address"}, done);
        return;
    }
    tell("checked", offered, "a newer bundle is offered");
    download(manifest, *address, std::move(done));
}

void BundleUpdater::State::download(const update::Manifest& manifest, const URL& address,
                                    std::function<void(const CheckResult&)> done)
{
    URLRequest request(address);
    request.timeoutInterval = requestTimeout;
    // One byte more than promised is already a wrong size.
    request.maximumBodyBytes = static_cast<std::size_t>(manifest.size) + 1;
    auto self = shared_from_this();
    URLSession::shared()
        ->dataTask(
            std::move(request),
            [self, manifest, done = std::move(done)](std::string bytes, std::optional<HTTPURLResponse> response,
                                                     std::optional<URLError> error) {
                const std::string& version = manifest.bundleVersion;
                // Tested before the general error, because a bundle that is too long is refused,
                // while a broken transfer is a failure that another check may get past.
                if (error && error->code == NSURLErrorDataLengthExceedsMaximum)
                    self->finish({Outcome::refused, version, "the bundle is longer than the manifest says"}, done);
                else if (error || !response)
                    self->finish({Outcome::failed, version,
                                  "the bundle's download failed: " + (error ? error->description : "")},
                                 done);
                else if (response->statusCode != 200)
                    self->finish({Outcome::failed, version,
                                  fmt::format("the bundle's server answered status {}", response->statusCode)},
                                 done);
                else
                    self->finish(self->install(manifest, bytes), done);
            })
        ->resume();
}

// Runs in the download's callback and returns its result instead of calling finish, so the lock
// taken below is released before finish needs it.
BundleUpdater::CheckResult BundleUpdater::State::install(const update::Manifest& manifest, const std::string& bytes)
{
    const std::string& version = manifest.bundleVersion;
    // Catches a body that is too short, as well as one a single byte too long that came within the
    // request's limit.
    if (bytes.size() != manifest.size)
        return {Outcome::refused, version,
                fmt::format("the bundle has {} bytes, the manifest says {}", bytes.size(), manifest.size)};
    // Hashed before the lock is taken, so that other users of the updater do not wait for it. Both
    // sides are lower-case hexadecimal.
    if (update::sha256Hex(bytes) != manifest.sha256)
        return {Outcome::refused, version, "the bundle's SHA-256 is not the manifest's"};
    tell("downloaded", version);
    // Held while the store writes, so currentBundle and the launch verdicts do not touch the
    // pointer in the middle of an install.
    std::lock_guard lock(mutex);
    if (const auto installed = store->install(version, bytes); !installed)
        return {Outcome::failed, version, installed.error()};
    return {Outcome::installed, version, "it runs from the next launch"};
}

void BundleUpdater::State::finish(const CheckResult& result, const std::function<void(const CheckResult&)>& done)
{
    // Empty when the check ended before a bundle version was known, as when the server did not
    // answer.
    const std::string version = result.bundleVersion.empty() ? std::string() : "bundle " + result.bundleVersion + ": ";
    switch (result.outcome) {
    case Outcome::installed:
        log::info("Bundle updates: {}installed; {}", version, result.why);
        tell("installed", result.bundleVersion);
        break;
    case Outcome::nothingNew:
        log::info("Bundle updates: nothing new to install: {}{}", version, result.why);
        tell("checked", result.bundleVersion, result.why);
        break;
    case Outcome::refused:
        log::error("Bundle updates: {}refused: {}", version, result.why);
        tell("refused", result.bundleVersion, result.why);
        break;
    case Outcome::failed:
        // Observers get "checked" for a failed check as for one with nothing new; only the reason
        // tells the two apart.
        log::warn("Bundle updates: the check failed: {}{}; the current bundle stays", version, result.why);
        tell("checked", result.bundleVersion, result.why);
        break;
    }
    {
        // Cleared before `done` is called, so that `done` may start the next check at once.
        std::lock_guard lock(mutex);
        checking = false;
    }
    if (done)
        done(result);
}

}  // namespace kit
