#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/support/ProgramTest.h"

// What the app keeps under the user's data and cache homes (its own data, WebKit's cookies, pages'
// storage and caches) is the user's alone: its folders are 0700, also those an older run made open.
namespace {

namespace fs = std::filesystem;

constexpr char lobby[] = "AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));\n"
                         "NativeModules.SplashScreen.hide();\n";

class PrivateFoldersProgramTest : public kit::testing::ProgramTest { };

TEST_F(PrivateFoldersProgramTest, TheAppsDataAndCacheFoldersAreTheUsersAloneAlsoWhenAnOlderRunLeftThemOpen)
{
    constexpr auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                        | fs::perms::others_exec;
    for (const auto& older : {home / "data/talvenor", home / "cache/talvenor", home / "cache/talvenor/web"}) {
        fs::create_directories(older);
        fs::permissions(older, open);
    }
    startProgram(lobby);
    ASSERT_TRUE(eventually([&] { return saw("SplashScreen: launch screen hidden"); }));
    for (const auto& folder : {home / "data/talvenor", home / "data/talvenor/web", home / "cache/talvenor",
                               home / "cache/talvenor/web"})
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    EXPECT_EQ(stop(), 0);
}

}  // namespace
