#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/services/BundleUpdater.h"
#include "tests/unit/services/ScopedDataHome.h"

using kit::BundleUpdater;
using kit::testing::ScopedDataHome;
using kit::testing::TemporaryDirectory;

namespace {

const std::filesystem::path shipped = "/opt/talvenor/bundle/main.jsbundle";

void installUpdate(const ScopedDataHome& home, const std::string& version)
{
    const auto directory = home.appData() / "updates" / version;
    std::filesystem::create_directories(directory);
    TemporaryDirectory::write(directory / "main.jsbundle", "/* update */");
}

}  // namespace

TEST(BundleUpdater, AnUpdateInstalledForThisVersionWinsOverTheShippedBundle)
{
    ScopedDataHome home;
    installUpdate(home, "1.2.0");
    EXPECT_EQ(BundleUpdater(shipped, "1.2.0").currentBundle(), home.appData() / "updates/1.2.0/main.jsbundle");
    EXPECT_EQ(BundleUpdater(shipped, "1.3.0").currentBundle(), shipped) << "an update for another version";
}

TEST(BundleUpdater, WithoutAUsableUpdateTheShippedBundleIsUsed)
{
    ScopedDataHome home;
    // A directory where the bundle should be is not a bundle.
    std::filesystem::create_directories(home.appData() / "updates/2.0.0/main.jsbundle");
    // Versions that would name a path outside updates/<version>/.
    installUpdate(home, "");
    TemporaryDirectory::write(home.appData() / "main.jsbundle", "/* not an update */");
    std::filesystem::create_directories(home.appData() / "updates/a/b");
    TemporaryDirectory::write(home.appData() / "updates/a/b/main.jsbundle", "/* nested */");

    for (const char* version : {"1.0.0", "2.0.0", "", ".", "..", "a/b"})
        EXPECT_EQ(BundleUpdater(shipped, version).currentBundle(), shipped) << '"' << version << '"';
}
