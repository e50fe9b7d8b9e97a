/*
 * Exercises how a script bundle is fetched, verified, stored and put into use, with a real
 * directory and a loopback HTTP server. A bundle goes from the server through a check into its own
 * version directory in the store, and current.json then names it for the next launch. Building a
 * BundleUpdater plays a launch: currentBundle picks the bundle and starts its trial, then
 * launchDrew proves it or launchFailed rolls it back. history.json keeps the refused versions and
 * the highest one apart from the pointer. Each test works in its own ScopedDataHome.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/services/BundleSignature.h"
#include "platform/services/BundleUpdater.h"
#include "platform/services/UpdateStore.h"
#include "tests/unit/services/ScopedDataHome.h"
#include "tests/unit/support/LoopbackHttpServer.h"

using kit::BundleUpdater;
using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;
using kit::testing::ScopedDataHome;
using kit::testing::TemporaryDirectory;
using kit::update::Trial;
using kit::update::UpdateStore;

namespace {

namespace fs = std::filesystem;

// The tests only compare this path; they do not create the file.
const fs::path shipped = "/opt/talvenor/bundle/main.jsbundle";

// Opens a second store on the updater's own directory, so a test can install or inspect bundles
// without going through a check.
UpdateStore storeOf(const BundleUpdater& updater)
{
    return UpdateStore(updater.updatesDirectory());
}

// What the next launch runs, as a fresh updater (a new process) sees it.
fs::path nextLaunch(const std::string& appVersion = "1.2.0")
{
    // This call counts as a launch and is not a mere query. It starts the trial of a newly
    // installed bundle, and as the updater goes away without launchDrew, a second call finds the
    // trial unfinished and rolls the bundle back.
    return BundleUpdater(shipped, appVersion, "1").currentBundle();
}

std::vector<std::string> entriesOf(const fs::path& directory)
{
    std::vector<std::string> names;
    // With the error code, a directory that does not exist gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to be compared as a list. Names with
    // a leading dot come before digits and letters.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(BundleUpdater, TheInstalledBundleOfThisAppVersionRunsElseTheShippedOne)
{
    ScopedDataHome home;
    BundleUpdater updater(shipped, "1.2.0", "1");
    EXPECT_EQ(updater.updatesDirectory(), home.appData() / "updates/1.2.0");
    ASSERT_TRUE(storeOf(updater).install("2", "/* two */"));

    EXPECT_EQ(nextLaunch("1.2.0"), home.appData() / "updates/1.2.0/2/main.jsbundle");
    EXPECT_EQ(nextLaunch("1.3.0"), shipped) << "an update made for another app version";
    // None of these can serve as the name of a directory of its own below "updates", so the
    // shipped bundle runs.
    for (const char* version : {"", ".", "..", "a/b"})
        EXPECT_EQ(BundleUpdater(shipped, version).currentBundle(), shipped) << '"' << version << '"';

    BundleUpdater fresh(shipped, "9.9.9", "4");
    EXPECT_EQ(fresh.currentBundleVersion(), "4") << "nothing installed: the shipped bundle's version";
    // A shipped version that is not a dotted number counts as "0", which leaves any higher version
    // free to replace it.
    EXPECT_EQ(BundleUpdater(shipped, "9.9.9", "not a version").currentBundleVersion(), "0");
}

TEST(BundleUpdater, ADamagedPointerOrBundleFallsBackToWhatIsIntact)
{
    ScopedDataHome home;
    const UpdateStore store(home.appData() / "updates/1.2.0");
    ASSERT_TRUE(store.install("2", "/* two */"));
    {
        // Bundle 2 has to draw once, so that it is proven and can be the one to return to when
        // bundle 3 turns out damaged.
        BundleUpdater launch(shipped, "1.2.0");
        ASSERT_EQ(launch.currentBundle(), store.bundleFile("2"));
        launch.launchDrew();
    }
    ASSERT_TRUE(store.install("3", "/* three */"));

    // Bundle 3's bytes changed on disk: back to 2, which is intact.
    TemporaryDirectory::write(store.bundleFile("3"), "/* three, damaged */");
    // The changed bytes no longer match the SHA-256 that the pointer recorded at install, which is
    // how the damage is noticed.
    EXPECT_EQ(nextLaunch(), store.bundleFile("2"));
    EXPECT_FALSE(store.history().refuses("3")) << "damage is not the bundle's fault";

    // A pointer to a bundle that is gone, then a pointer that is not JSON: the shipped bundle.
    fs::remove_all(store.directory() / "2");
    EXPECT_EQ(nextLaunch(), shipped);
    TemporaryDirectory::write(store.directory() / "current.json", "{ not json");
    EXPECT_EQ(nextLaunch(), shipped);
}

TEST(BundleUpdater, ANewBundleIsOnTrialUntilItDrawsAndOneThatFailsIsRolledBackAndRefused)
{
    ScopedDataHome home;
    const UpdateStore store(home.appData() / "updates/1.2.0");
    std::vector<kit::UpdateEvent> events;
    // The handler is shared by all updaters and holds a reference to the local vector, so it has
    // to be removed before this test ends.
    BundleUpdater::events().set([&](const kit::UpdateEvent& event) { events.push_back(event); });

    ASSERT_TRUE(store.install("2", "/* two */"));
    {
        BundleUpdater launch(shipped, "1.2.0", "1");
        EXPECT_EQ(launch.currentBundle(), store.bundleFile("2"));
        // The state is written to disk as soon as the bundle is picked. If the process then dies,
        // "running" is all the next launch has to tell it by.
        EXPECT_EQ(store.read().trial, Trial::running);
        launch.launchDrew();
        EXPECT_EQ(store.read().trial, Trial::proven);
    }

    // Bundle 3 dies before it draws: the launch after it goes back to 2.
    ASSERT_TRUE(store.install("3", "/* three */"));
    EXPECT_EQ(nextLaunch(), store.bundleFile("3"));
    // The same call as above gives another answer: bundle 3 was left "running" by the launch
    // before, which is taken as a failed trial.
    EXPECT_EQ(nextLaunch(), store.bundleFile("2"));
    EXPECT_TRUE(store.history().refuses("3"));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().event, "rolled back");
    EXPECT_EQ(events.back().bundleVersion, "3");

    // Bundle 4 throws before it draws: rolled back at once, for the next launch.
    ASSERT_TRUE(store.install("4", "/* four */"));
    {
        BundleUpdater launch(shipped, "1.2.0", "1");
        EXPECT_EQ(launch.currentBundle(), store.bundleFile("4"));
        launch.launchFailed("TypeError: x is undefined");
        // A draw reported after the failure must not bring the bundle back, so bundle 4 stays
        // rolled back.
        launch.launchDrew();
    }
    EXPECT_EQ(nextLaunch(), store.bundleFile("2"));
    EXPECT_TRUE(store.history().refuses("4"));
    EXPECT_NE(events.back().why.find("TypeError: x is undefined"), std::string::npos);
    // The directories of 3 and 4 are gone, yet both stay refused, because the refusals are kept in
    // history.json and not beside the bundles.
    EXPECT_EQ(entriesOf(store.directory()), (std::vector<std::string>{"2", "current.json", "history.json"}));

    // Once proven, a bundle that throws later is not rolled back.
    ASSERT_TRUE(store.install("5", "/* five */"));
    {
        BundleUpdater launch(shipped, "1.2.0", "1");
        launch.currentBundle();
        launch.launchDrew();
        // The trial ended with launchDrew, so this failure no longer changes the pointer.
        launch.launchFailed("a later error");
    }
    EXPECT_EQ(nextLaunch(), store.bundleFile("5"));
    EXPECT_EQ(entriesOf(store.directory()), (std::vector<std::string>{"2", "5", "current.json", "history.json"}))
        << "the current bundle and the one before it are kept";
    BundleUpdater::events().set(nullptr);
}

TEST(UpdateStore, WhatACrashLeavesAtAnyPointOfAnInstallIsTheOldPointerAndItsBundle)
{
    ScopedDataHome home;
    const UpdateStore store(home.appData() / "updates/1.2.0");
    ASSERT_TRUE(store.install("2", "/* two */"));
    const auto before = store.read();

    // Cut before the rename of the bundle, after it, and during the pointer's own write.
    fs::create_directories(store.directory() / ".incoming-3");
    TemporaryDirectory::write(store.directory() / ".incoming-3/main.jsbundle", "/* thr");
    fs::create_directories(store.directory() / "4");
    TemporaryDirectory::write(store.directory() / "4/main.jsbundle", "/* four */");
    TemporaryDirectory::write(store.directory() / ".current.json.tmp-abc123", "{\"current\": {\"bun");
    // Neither a stray directory nor a half-written temporary file counts for anything until
    // current.json itself names the bundle.
    EXPECT_EQ(store.read().current, before.current);
    {
        BundleUpdater launch(shipped, "1.2.0");
        EXPECT_EQ(launch.currentBundle(), store.bundleFile("2"));
        launch.launchDrew();
    }

    ASSERT_TRUE(store.install("5", "/* five */"));
    // By the end of the next complete install the leftovers are swept away: .incoming-3, the
    // directory 4 that no pointer named, and the temporary pointer file.
    EXPECT_EQ(entriesOf(store.directory()), (std::vector<std::string>{"2", "5", "current.json", "history.json"}));

    // A full disk, as far as the store can tell: the version's place cannot be made.
    const UpdateStore blocked(store.directory() / "current.json" / "nested");
    EXPECT_FALSE(blocked.install("6", "/* six */"));
    EXPECT_EQ(store.read().current->bundleVersion, "5");
}

TEST(UpdateStore, KilledAtAnyMomentOfAnInstallTheStoreStillNamesAnIntactBundle)
{
    ScopedDataHome home;
    const UpdateStore store(home.appData() / "updates/1.2.0");
    ASSERT_TRUE(store.install("1", "/* one */"));
    // Eight megabytes make an install last long enough for the polling below to catch one in
    // progress.
    const std::string big(8 * 1024 * 1024, 'x');
    for (int round = 2; round < 6; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child installs until it is killed and must not return into the test. Versions go
            // up by ten, so round 2 writes 2, 12, 22 and round 3 writes 3, 13, 23, and no two
            // rounds share a version.
            for (int version = round;; version += 10)
                (void)store.install(std::to_string(version), big);
        }
        // Wait for an install to be under way, then kill it without warning.
        while (entriesOf(store.directory()).front().rfind(".incoming-", 0) != 0)
            std::this_thread::yield();
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The child has been reaped by now, so nothing writes to the store while it is read.
        const auto pointer = store.read();
        ASSERT_TRUE(pointer.current);
        // Which version is current depends on when the kill came. What must hold is that the
        // bundle named by the pointer passes its check.
        EXPECT_TRUE(store.check(*pointer.current)) << "round " << round;
    }
}

namespace {

// A station's update server on loopback: a manifest and a bundle, each answer replaceable.
struct UpdateServer {
    kit::update::KeyPair keys = kit::update::generateKeyPair().value();
    std::string bundle = "/* bundle 3 */ console.info('three');";
    kit::update::Manifest manifest;
    HttpReply bundleReply;
    // While this is empty, the manifest is turned into JSON anew for each request, so a test can
    // change it between two checks.
    std::optional<HttpReply> manifestReply;
    // The handler reads the members above, so the server is declared last: it is built after them
    // and destroyed before them.
    LoopbackHttpServer server{[this](const HttpRequest& request) {
        // The request path includes the query string, so the manifest is matched by its beginning
        // and the bundle, which has no query, by the whole path.
        if (request.path.starts_with("/station/manifest.json"))
            return manifestReply.value_or(HttpReply{200, {}, kit::update::manifestJSON(manifest).dump()});
        if (request.path == "/station/bundles/3.js")
            return bundleReply;
        return HttpReply{404, {}, ""};
    }};

    UpdateServer()
    {
        // Size and hash are taken from the real bundle, so the untouched server offers a valid
        // update. The relative url leads from the station's address to /station/bundles/3.js.
        manifest = {"1.2.0", "3", "bundles/3.js", bundle.size(), kit::update::sha256Hex(bundle), ""};
        signManifest();
        bundleReply = HttpReply{200, {}, bundle};
    }
    // Has to be called again after a signed field changes, unless the stale signature is what the
    // test is about.
    void signManifest() { manifest.signature = kit::update::sign(manifest, keys.secretKey).value(); }
    BundleUpdater::Source source() const { return {server.url("/station/"), keys.publicKey, "demo"}; }
};

// Turns the callback of check into a plain return value. It blocks without a time limit until the
// outcome arrives, and relies on a single callback, since setting a promise twice throws.
BundleUpdater::CheckResult checkOnce(BundleUpdater& updater, const BundleUpdater::Source& source)
{
    std::promise<BundleUpdater::CheckResult> result;
    updater.check(source, [&](const BundleUpdater::CheckResult& outcome) { result.set_value(outcome); });
    return result.get_future().get();
}

}  // namespace

TEST(BundleUpdater, AVerifiedNewerBundleIsDownloadedAndInstalledForTheNextLaunch)
{
    ScopedDataHome home;
    UpdateServer station;
    // The shipped version is 2, so the server's bundle 3 is newer.
    BundleUpdater updater(shipped, "1.2.0", "2");
    EXPECT_EQ(updater.currentBundle(), shipped);

    const auto result = checkOnce(updater, station.source());
    EXPECT_EQ(result.outcome, BundleUpdater::Outcome::installed) << result.why;
    EXPECT_EQ(updater.currentBundle(), shipped) << "this launch keeps its bundle";
    EXPECT_EQ(TemporaryDirectory::read(nextLaunch()), station.bundle);
    EXPECT_EQ(station.server.requests().front().path, "/station/manifest.json?appVersion=1.2.0&station=demo");

    // The updater still runs the shipped bundle 2, but the offer is measured against what is
    // installed, so bundle 3 is not fetched twice.
    EXPECT_EQ(checkOnce(updater, station.source()).outcome, BundleUpdater::Outcome::nothingNew)
        << "bundle 3 is installed now";
}

TEST(BundleUpdater, WhatFailsVerificationOrIsNotNewerIsNotInstalled)
{
    using Outcome = BundleUpdater::Outcome;
    // The change is made to a valid server, and the text in why must occur in the reported reason.
    // It shows that the intended check stopped the update and not an earlier one with the same
    // outcome.
    struct Case {
        const char* name;
        std::function<void(UpdateServer&)> change;
        Outcome outcome;
        const char* why;
    };
    const Case cases[] = {
        {"tampered bytes", [](UpdateServer& s) { s.bundleReply.body[3] = 'X'; }, Outcome::refused, "SHA-256"},
        {"another key",
         [](UpdateServer& s) {
             s.manifest.signature
                 = kit::update::sign(s.manifest, kit::update::generateKeyPair().value().secretKey).value();
         },
         Outcome::refused, "does not verify"},
        {"a size that is not the bundle's",
         [](UpdateServer& s) {
             // Signing again makes the wrong size pass verification, so the refusal has to come
             // from comparing the size with the downloaded bytes.
             s.manifest.size += 1;
             s.signManifest();
         },
         Outcome::refused, "the manifest says"},
        {"a longer bundle", [](UpdateServer& s) { s.bundleReply.body += "// more"; }, Outcome::refused, "longer"},
        {"a changed version, unsigned", [](UpdateServer& s) { s.manifest.bundleVersion = "4"; }, Outcome::refused,
         "does not verify"},
        {"another app version",
         [](UpdateServer& s) {
             s.manifest.appVersion = "1.3.0";
             s.signManifest();
         },
         Outcome::nothingNew, "app version 1.3.0"},
        {"an older version",
         [](UpdateServer& s) {
             // 1.9 is below the shipped 2 because the first number decides.
             s.manifest.bundleVersion = "1.9";
             s.signManifest();
         },
         Outcome::nothingNew, "not newer"},
        {"the same version",
         [](UpdateServer& s) {
             // 2.0 equals the shipped 2, since a missing part counts as zero; an equal version is
             // not an update.
             s.manifest.bundleVersion = "2.0";
             s.signManifest();
         },
         Outcome::nothingNew, "not newer"},
        {"a manifest that is not JSON",
         [](UpdateServer& s) {
             s.manifestReply = HttpReply{200, {}, "<html>"};
         },
         Outcome::refused, "not a JSON object"},
        {"a manifest without a hash",
         [](UpdateServer& s) {
             auto json = kit::update::manifestJSON(s.manifest);
             json.erase("sha256");
             s.manifestReply = HttpReply{200, {}, json.dump()};
         },
         Outcome::refused, "\"sha256\""},
        {"no update offered",
         [](UpdateServer& s) {
             // A 404 is the normal answer of a station without an update, so it counts as nothing
             // new, while the 503 below is a failure.
             s.manifestReply = HttpReply{404, {}, ""};
         },
         Outcome::nothingNew, "offers no update"},
        {"a server error",
         [](UpdateServer& s) {
             s.manifestReply = HttpReply{503, {}, ""};
         },
         Outcome::failed, "503"},
        {"a download cut short",
         [](UpdateServer& s) {
             // The reply announces the full length but carries half of it, so the client sees a
             // broken transfer and reports a failure instead of refusing the bundle.
             s.bundleReply.announcedLength = s.bundle.size();
             s.bundleReply.body.resize(s.bundle.size() / 2);
         },
         Outcome::failed, "download failed"},
        {"a bundle address that is not http",
         [](UpdateServer& s) {
             // The address is signed along with a valid manifest, so only the test of its scheme
             // can turn it down.
             s.manifest.url = "file:///etc/passwd";
             s.signManifest();
         },
         Outcome::refused, "not an http"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new home and server, so no installed bundle, refusal or changed reply
        // carries over to the next.
        ScopedDataHome home;
        UpdateServer station;
        c.change(station);
        BundleUpdater updater(shipped, "1.2.0", "2");
        const auto result = checkOnce(updater, station.source());
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_NE(result.why.find(c.why), std::string::npos) << result.why;
        EXPECT_EQ(nextLaunch(), shipped);
        // The list is also empty if the directory was never made. A history file would show up
        // here too, so a turned down offer leaves no record either.
        EXPECT_EQ(entriesOf(updater.updatesDirectory()), std::vector<std::string>{}) << "nothing half-installed";
    }
}

TEST(BundleUpdater, ARefusedVersionIsNotTakenAgainAndAServerThatIsDownChangesNothing)
{
    ScopedDataHome home;
    UpdateServer station;
    BundleUpdater first(shipped, "1.2.0", "2");
    ASSERT_EQ(checkOnce(first, station.source()).outcome, BundleUpdater::Outcome::installed);
    {
        BundleUpdater launch(shipped, "1.2.0", "2");
        launch.currentBundle();
        // The bundle fails during its trial, which puts version 3 on the refused list and makes
        // the shipped bundle current again.
        launch.launchFailed("ReferenceError: lobby is not defined");
    }
    BundleUpdater after(shipped, "1.2.0", "2");
    EXPECT_EQ(after.currentBundle(), shipped);
    // The server still offers bundle 3 with a valid signature, and it is newer than the shipped 2.
    // Only the remembered refusal keeps it out.
    const auto again = checkOnce(after, station.source());
    EXPECT_EQ(again.outcome, BundleUpdater::Outcome::nothingNew);
    EXPECT_NE(again.why.find("refused"), std::string::npos) << again.why;

    // Nothing listens on this port, so the connection itself fails.
    const BundleUpdater::Source down{"http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()),
                                     station.keys.publicKey, "demo"};
    EXPECT_EQ(checkOnce(after, down).outcome, BundleUpdater::Outcome::failed);
    EXPECT_EQ(nextLaunch(), shipped);
}

TEST(BundleUpdater, ADamagedPointerOpensNoWayBackToAnOlderBundleAndKeepsTheRefusedOnes)
{
    ScopedDataHome home;
    UpdateServer station;
    const UpdateStore store(home.appData() / "updates/1.2.0");
    ASSERT_TRUE(store.install("4", "/* four */"));
    ASSERT_TRUE(store.install("5", "/* five */"));
    ASSERT_TRUE(store.refuse("6"));
    TemporaryDirectory::write(store.directory() / "current.json", "{ not json");

    // The shipped bundle runs; a replayed manifest of an older signed bundle is not taken.
    BundleUpdater updater(shipped, "1.2.0", "2");
    EXPECT_EQ(updater.currentBundle(), shipped);
    // Bundle 3 is properly signed and newer than the shipped 2, which is all that is left to run.
    // It is held back by the highest version in the history, 5, which the damaged pointer did not
    // take along.
    const auto replayed = checkOnce(updater, station.source());
    EXPECT_EQ(replayed.outcome, BundleUpdater::Outcome::nothingNew);
    EXPECT_NE(replayed.why.find("older than bundle 5"), std::string::npos) << replayed.why;
    EXPECT_EQ(nextLaunch(), shipped);
    EXPECT_TRUE(store.history().refuses("6")) << "the refused versions outlive the pointer";

    // The highest one itself may come again.
    station.manifest.bundleVersion = "5";
    station.signManifest();
    EXPECT_EQ(checkOnce(updater, station.source()).outcome, BundleUpdater::Outcome::installed);
    EXPECT_EQ(TemporaryDirectory::read(nextLaunch()), station.bundle);
}

TEST(UpdateStore, AnInstallFromBeforeTheHistoryHasItBuiltFromItsPointerWhileThatIsSound)
{
    ScopedDataHome home;
    const UpdateStore store(home.appData() / "updates/1.2.0");
    const std::string five = "/* five */";
    // The files are written by hand because install would create history.json as well, and this
    // test needs a store without one.
    fs::create_directories(store.bundleFile("5").parent_path());
    TemporaryDirectory::write(store.bundleFile("5"), five);
    // This pointer carries the refused versions itself, one of them not a valid version.
    const std::string older = R"({"current": {"bundleVersion": "5", "sha256": ")" + kit::update::sha256Hex(five)
        + R"("}, "previous": null, "trial": "proven", "refused": ["6", "not a version"]})";
    TemporaryDirectory::write(store.directory() / "current.json", older);

    // A launch reads the older pointer as it is, and keeps its history apart from then on.
    EXPECT_EQ(nextLaunch(), store.bundleFile("5"));
    ASSERT_TRUE(fs::exists(store.directory() / "history.json"));
    TemporaryDirectory::write(store.directory() / "current.json", "{ not json");
    const auto history = store.history();
    // With the pointer now unreadable, these values can only come from history.json. The highest
    // version was taken from the current bundle, and the entry that is no version was dropped.
    EXPECT_EQ(history.highest, "5");
    EXPECT_EQ(history.refused, std::vector<std::string>{"6"});

    // Without a history and with a damaged pointer, there is nothing to build it from.
    fs::remove(store.directory() / "history.json");
    EXPECT_FALSE(store.history().highest);
}
