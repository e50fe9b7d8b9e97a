#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/ShellCommand.h"
#include "tests/unit/support/LoopbackHttpServer.h"

// The real program updating its bundle from a station's server on loopback, with a key and manifest
// made by the station's own tools (`talvenor bundle keygen` and `sign`): the update runs from the next
// launch, one that throws at start is rolled back and never taken again, and a program killed while
// it downloads keeps the bundle it had.
namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;
using kit::testing::runShellCommand;
using kit::testing::TemporaryDirectory;

// Says which bundle runs and with which version the app told it, then hides the launch screen.
std::string lobby(const std::string& name)
{
    // The logged line is what the tests wait for: lobby("the update") running as version 3 gives
    // "running the update as bundle 3". Hiding the launch screen matters too, since a bundle that
    // never does so does not finish its trial.
    std::string source = "NativeModules.TalvenorUpdates.bundleVersion().then((version) =>\n"
                         "  console.info('running NAME as bundle ' + version));\n"
                         "AppRegistry.registerComponent('TALVENOR', () => () => {\n"
                         "  setTimeout(() => NativeModules.SplashScreen.hide(), 0);\n"
                         "  return h(View, {}, h(Text, {}, 'NAME'));\n"
                         "});\n";
    // 4 is the length of NAME. The search goes on behind the inserted text, so a name that itself
    // contains NAME could not make the loop run forever.
    for (auto at = source.find("NAME"); at != std::string::npos; at = source.find("NAME", at + name.size()))
        source.replace(at, 4, name);
    return source;
}

class BundleUpdateProgramTest : public kit::testing::ProgramTest {
protected:
    void SetUp() override
    {
        // The server is a member and already listens when this runs, so its address can go into
        // the entries. They have to be complete before the first startProgram.
        const auto keys = home / "keys";
        const auto made = runShellCommand(std::string(TALVENOR_BINARY) + " bundle keygen " + keys.string());
        ASSERT_EQ(made.status, 0) << made.output;
        std::string publicKey = TemporaryDirectory::read(keys / "update.pub");
        // The file's last character is dropped so that the bare key stands between the XML tags.
        publicKey.pop_back();
        infoEntries = "<key>TalvenorBundleVersion</key><string>1</string>"
                      "<key>TalvenorUpdateURL</key><string>"
            + server.url("/station")
            + "</string>"
              "<key>TalvenorUpdatePublicKey</key><string>"
            + publicKey + "</string>";
    }

    // Publishes the tests' React Native app with `source` after it as bundle `version` of app 9.9.9,
    // signed by the station's tool.
    void publish(const std::string& script, const std::string& version)
    {
        const std::string source = TemporaryDirectory::read(TALVENOR_E2E_HARNESS) + "\n" + script;
        const auto file = home / "station" / ("lobby-" + version + ".js");
        std::filesystem::create_directories(file.parent_path());
        TemporaryDirectory::write(file, source);
        const auto signedOutput = runShellCommand(
            std::string(TALVENOR_BINARY) + " bundle sign --key " + (home / "keys/update.key").string()
            + " --app-version 9.9.9 --bundle-version " + version + " " + file.string() + " 2>/dev/null");
        ASSERT_EQ(signedOutput.status, 0) << signedOutput.output;
        std::lock_guard lock(mutex);
        manifest = signedOutput.output;
        bundles["/station/lobby-" + version + ".js"] = source;
    }

    // The update events of this launch's trace: "event bundleVersion".
    std::vector<std::string> updates() const
    {
        // A trace line of type "update" with event "installed" and bundleVersion "3" becomes
        // "installed 3". Absent fields read as empty texts, so other lines are passed over without
        // an error.
        std::vector<std::string> events;
        for (const auto& line : traced())
            if (line.value("type", "") == "update")
                events.push_back(line.value("event", "") + " " + line.value("bundleVersion", ""));
        return events;
    }
    bool sawUpdate(const std::string& event) const
    {
        // The list is kept in a variable because updates() builds a new one on each call, and
        // begin and end must belong to the same vector. Whole entries are compared, so "installed
        // 3" does not match "installed 30".
        const auto all = updates();
        return std::find(all.begin(), all.end(), event) != all.end();
    }

    // The mutex and the data it guards are declared before the server, so they exist before its
    // handler can run and are destroyed after it.
    std::mutex mutex;
    std::string manifest;
    std::map<std::string, std::string> bundles;
    // Holds back bundle downloads only: the handler answers the manifest request before it looks
    // at this.
    bool hangDownloads = false;
    LoopbackHttpServer server{[this](const HttpRequest& request) {
        std::lock_guard lock(mutex);
        if (request.path.starts_with("/station/manifest.json?"))
            return manifest.empty() ? HttpReply{404, {}, ""} : HttpReply{200, {}, manifest};
        if (hangDownloads)
            return HttpReply::hanging();
        const auto bundle = bundles.find(request.path);
        return bundle == bundles.end() ? HttpReply{404, {}, ""} : HttpReply{200, {}, bundle->second};
    }};
};

TEST_F(BundleUpdateProgramTest, ASignedUpdateIsInstalledAndRunsFromTheNextLaunch)
{
    publish(lobby("the update"), "3");
    startProgram(lobby("the shipped lobby"));
    // The launch may be stopped only after the install event, or the next one would have nothing
    // new to run.
    ASSERT_TRUE(eventually([&] { return sawUpdate("installed 3"); })) << ::testing::PrintToString(updates());
    // Bundle 3 is on disk by now, but the running launch stays with the one it started with.
    EXPECT_TRUE(saw("running the shipped lobby as bundle 1"));
    ASSERT_EQ(stop(), 0);
    // The very first request is for the manifest, and it tells the server the app's version and
    // the station.
    EXPECT_EQ(server.requests().front().path, "/station/manifest.json?appVersion=9.9.9&station=e2e");

    // The shipped bundle is given again, yet the installed one has to win. The server still offers
    // 3, so this launch ends its check with "checked 3" and no second install.
    startProgram(lobby("the shipped lobby"));
    ASSERT_TRUE(eventually([&] { return saw("running the update as bundle 3"); }));
    ASSERT_TRUE(eventually([&] { return saw("passed its trial"); }));
    ASSERT_TRUE(eventually([&] { return sawUpdate("checked 3"); })) << "not newer than itself";
    ASSERT_EQ(stop(), 0);
}

TEST_F(BundleUpdateProgramTest, AnUpdateThatThrowsAtStartIsRolledBackAndNeverTakenAgain)
{
    // The bundle is properly signed, so it passes verification and is installed; its fault shows
    // only when it runs. It throws before it registers a component.
    publish("throw new Error('the update is broken');\n", "3");
    startProgram(lobby("the shipped lobby"));
    ASSERT_TRUE(eventually([&] { return sawUpdate("installed 3"); })) << ::testing::PrintToString(updates());
    ASSERT_EQ(stop(), 0);

    startProgram(lobby("the shipped lobby"));
    ASSERT_TRUE(eventually([&] { return sawUpdate("rolled back 3"); })) << ::testing::PrintToString(updates());
    EXPECT_TRUE(saw("the update is broken"));
    ASSERT_EQ(stop(), 0);

    // The third launch finds the same manifest on the server. The failed trial must have been
    // remembered across the restart, or bundle 3 would be installed and rolled back again and
    // again.
    startProgram(lobby("the shipped lobby"));
    ASSERT_TRUE(eventually([&] { return saw("running the shipped lobby as bundle 1"); }));
    ASSERT_TRUE(eventually([&] { return saw("refused after its trial launch failed"); }))
        << ::testing::PrintToString(updates());
    EXPECT_FALSE(sawUpdate("installed 3"));
    ASSERT_EQ(stop(), 0);
}

TEST_F(BundleUpdateProgramTest, AnUpdateWhoseTrialLaunchDiesBeforeItDrawsIsRolledBackAtTheNextLaunch)
{
    // It never takes the launch screen down, so its trial never ends while it runs.
    publish("console.info('the update runs');\nAppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));\n",
            "3");
    startProgram(lobby("the shipped lobby"));
    ASSERT_TRUE(eventually([&] { return sawUpdate("installed 3"); })) << ::testing::PrintToString(updates());
    ASSERT_EQ(stop(), 0);

    startProgram(lobby("the shipped lobby"));
    // The log line proves that the bundle is running with its trial still open, which is the
    // moment to kill it. A normal stop would not be the sudden death this test is about.
    ASSERT_TRUE(eventually([&] { return saw("the update runs"); }));
    ::kill(child, SIGKILL);
    kit::testing::waitForProgram(child, std::chrono::seconds(60));
    // Once the process has been waited for, its pid may be given to another process, so the
    // fixture must not keep it.
    child = 0;

    // Nothing could be rolled back at the kill, so this launch has to find the unfinished trial
    // and go back to the shipped bundle before it runs anything.
    startProgram(lobby("the shipped lobby"));
    ASSERT_TRUE(eventually([&] { return saw("running the shipped lobby as bundle 1"); }));
    EXPECT_TRUE(sawUpdate("rolled back 3")) << ::testing::PrintToString(updates());
    EXPECT_TRUE(saw("the app stopped before the bundle drew its first screen"));
    ASSERT_EQ(stop(), 0);
}

TEST_F(BundleUpdateProgramTest, ADamagedPointerLetsNoOlderSignedBundleBackIn)
{
    publish(lobby("bundle 5"), "5");
    startProgram(lobby("the shipped lobby"));
    ASSERT_TRUE(eventually([&] { return sawUpdate("installed 5"); })) << ::testing::PrintToString(updates());
    ASSERT_EQ(stop(), 0);

    // The pointer is damaged, and the station's server replays bundle 3's manifest, signed long ago.
    TemporaryDirectory::write(home / "data/talvenor/updates/9.9.9/current.json", "{ not json");
    publish(lobby("bundle 3"), "3");
    startProgram(lobby("the shipped lobby"));
    // With the pointer unreadable, bundle 5 is not run either and the program falls back to the
    // shipped bundle.
    ASSERT_TRUE(eventually([&] { return saw("running the shipped lobby as bundle 1"); }));
    // The refusal still names bundle 5, so the highest version installed has to be remembered
    // somewhere other than in current.json. If only the shipped version 1 counted, 3 would look
    // newer and be taken.
    ASSERT_TRUE(eventually([&] { return saw("bundle 3: it is older than bundle 5, installed before"); }))
        << ::testing::PrintToString(updates());
    EXPECT_FALSE(sawUpdate("installed 3"));
    ASSERT_EQ(stop(), 0);
}

TEST_F(BundleUpdateProgramTest, AProgramKilledWhileItDownloadsKeepsItsBundleAndLeavesNothingBehind)
{
    publish(lobby("the update"), "3");
    // Set without the mutex because no program is running yet to send a request; the change
    // further down takes the lock.
    hangDownloads = true;
    startProgram(lobby("the shipped lobby"));
    // The first request is for the manifest and the second for the bundle, which hangs. Two
    // requests therefore mean that the download has begun and can't have finished.
    ASSERT_TRUE(eventually([&] { return server.requests().size() >= 2; }));
    ::kill(child, SIGKILL);
    kit::testing::waitForProgram(child, std::chrono::seconds(60));
    child = 0;
    const auto updates = home / "data/talvenor/updates/9.9.9";
    // Neither the bundle's directory nor the pointer may appear before a download is complete, or
    // the next launch could try to run a partial bundle.
    EXPECT_FALSE(std::filesystem::exists(updates / "3"));
    EXPECT_FALSE(std::filesystem::exists(updates / "current.json"));

    {
        std::lock_guard lock(mutex);
        hangDownloads = false;
    }
    // The interrupted attempt must not count as a failed trial: this launch runs the shipped
    // bundle and then installs 3 as if for the first time.
    startProgram(lobby("the shipped lobby"));
    ASSERT_TRUE(eventually([&] { return saw("running the shipped lobby as bundle 1"); }));
    ASSERT_TRUE(eventually([&] { return sawUpdate("installed 3"); }));
    ASSERT_EQ(stop(), 0);
}

}  // namespace
