#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/support/ShellCommand.h"
#include "tests/unit/support/TemporaryDirectory.h"

// The program installed into a prefix of its own, as its package puts it under /usr: it starts from
// there with everything it ships found there, and its desktop entry and metainfo pass the validators
// that software centres and desktops apply.
namespace {

using kit::testing::TemporaryDirectory;

constexpr char appId[] = "org.talvenor.Lobby";

using kit::testing::runShellCommand;

std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

class InstalledProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto installed = runShellCommand(std::string("'") + CMAKE_COMMAND + "' --install '" + TALVENOR_BUILD_DIR
                                               + "' --prefix " + quoted(prefix()));
        ASSERT_EQ(installed.status, 0) << installed.output;
    }

    std::filesystem::path prefix() const { return home / "prefix"; }

    TemporaryDirectory home;
};

TEST_F(InstalledProgram, StartsHeadlessFromItsPrefixWithEverythingItShips)
{
    const auto trace = home / "trace.jsonl";
    const auto started
        = runShellCommand("env XDG_DATA_HOME=" + quoted(home / "data") + " XDG_CACHE_HOME=" + quoted(home / "cache")
                          + " XDG_CONFIG_HOME=" + quoted(home / "config") + " " + quoted(prefix() / "bin" / "talvenor")
                          + " run --headless --exit-when-ready --trace " + quoted(trace));
    ASSERT_EQ(started.status, 0) << started.output;

    const std::string traced = TemporaryDirectory::read(trace);
    const auto shipped = prefix() / "share" / "talvenor";
    EXPECT_NE(traced.find("Script bundle loaded from " + (shipped / "bundle" / "main.jsbundle").string()),
              std::string::npos)
        << traced;
    EXPECT_NE(traced.find("demo site: serving " + (shipped / "demo" / "site").string()), std::string::npos) << traced;
    EXPECT_EQ(traced.find("no web-process extensions"), std::string::npos) << "the extension is found under the prefix";
}

TEST_F(InstalledProgram, ItsDesktopEntryAndMetainfoPassTheirValidatorsAndNameItsIcon)
{
    const auto share = prefix() / "share";
    const auto entry = runShellCommand("desktop-file-validate "
                                       + quoted(share / "applications" / (std::string(appId) + ".desktop")));
    EXPECT_EQ(entry.status, 0) << entry.output;
    EXPECT_EQ(entry.output, "") << "no warnings either";

    const auto metainfo = runShellCommand("appstreamcli validate --no-net "
                                          + quoted(share / "metainfo" / (std::string(appId) + ".metainfo.xml")));
    EXPECT_EQ(metainfo.status, 0) << metainfo.output;

    EXPECT_TRUE(
        std::filesystem::exists(share / "icons" / "hicolor" / "scalable" / "apps" / (std::string(appId) + ".svg")));
}

}  // namespace
