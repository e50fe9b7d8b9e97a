/*
 * Checks where Paths puts Talvenor's folders for given environment variables, and how it creates
 * them. ScopedEnvironment lets the first test change variables of the whole process and puts them
 * back when it ends, also when an assertion leaves early. The directory tests work on real folders
 * and look at the permissions that result.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Paths.h"
#include "tests/unit/support/TemporaryDirectory.h"

using kit::Paths;
using kit::testing::TemporaryDirectory;

namespace {

// Sets or clears environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
public:
    void set(const std::string& name, const std::optional<std::string>& value)
    {
        const char* old = std::getenv(name.c_str());
        // Saved before the change, and as a copy, because setenv may invalidate what getenv
        // returned. An empty optional records that the variable was not set, which differs from
        // set but empty.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ~ScopedEnvironment()
    {
        // Goes backwards because one variable may have been set several times. XDG_CACHE_HOME
        // below is set four times, saving its original value, "/xdg/base", unset and ""; undoing
        // the newest first makes the original the last one written.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST(Paths, HonoursAbsoluteXDGVariablesAndOtherwiseUsesHome)
{
    // Pairs each variable with the function that reads it and the folder expected when the
    // variable gives no usable base.
    static const struct {
        const char* variable;
        std::filesystem::path (*directory)();
        const char* underHome;
    } cases[] = {
        {"XDG_CACHE_HOME", &Paths::cachesDirectory, "/home/tester/.cache/talvenor"},
        {"XDG_DATA_HOME", &Paths::dataDirectory, "/home/tester/.local/share/talvenor"},
        {"XDG_CONFIG_HOME", &Paths::configurationDirectory, "/home/tester/.config/talvenor"},
    };
    ScopedEnvironment environment;
    environment.set("HOME", "/home/tester");
    for (const auto& c : cases) {
        environment.set(c.variable, "/xdg/base");
        EXPECT_EQ(c.directory(), "/xdg/base/talvenor") << c.variable;
        // Unset, empty and relative values must all lead to the folder under HOME; a relative base
        // would otherwise depend on the working directory.
        environment.set(c.variable, std::nullopt);
        EXPECT_EQ(c.directory(), c.underHome) << c.variable;
        environment.set(c.variable, "");
        EXPECT_EQ(c.directory(), c.underHome) << c.variable;
        environment.set(c.variable, "relative/base");
        EXPECT_EQ(c.directory(), c.underHome) << c.variable;
    }
}

TEST(Paths, PicturesGoIntoTalvenorsOwnFolder)
{
    const auto pictures = Paths::picturesDirectory();
    EXPECT_TRUE(pictures.is_absolute());
    EXPECT_EQ(pictures.filename(), "Talvenor");
}

TEST(Paths, CreateDirectoryMakesParentsAndRefusesAFileInTheWay)
{
    TemporaryDirectory directory;
    const auto nested = directory / "a" / "b" / "talvenor";
    EXPECT_TRUE(Paths::createDirectory(nested));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    // Calling it again on a folder that exists is a success, so callers need not check first.
    EXPECT_TRUE(Paths::createDirectory(nested));

    const auto file = directory / "file";
    TemporaryDirectory::write(file, "x");
    // A plain file stands where a parent folder is needed, so this must fail, and the error must
    // name the file.
    auto blocked = Paths::createDirectory(file / "sub");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().find(file.string()), std::string::npos) << blocked.error();
}

TEST(Paths, APrivateDirectoryIsTheUsersAloneWhetherItIsMadeOrWasThere)
{
    namespace fs = std::filesystem;
    TemporaryDirectory directory;
    // Keeps just the read, write and execute bits, so a setgid bit inherited from the parent
    // folder does not upset the comparison.
    const auto modeOf = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };
    const auto nested = directory / "data" / "talvenor" / "web";
    ASSERT_TRUE(Paths::createPrivateDirectory(nested));
    // The parents made on the way must be private as well, not only the last folder.
    for (const auto& made : {directory / "data", directory / "data" / "talvenor", nested})
        EXPECT_EQ(modeOf(made), fs::perms::owner_all) << made;

    // Made 0755 before, under a home of the user's that is 0755 too: the folder is tightened, the home
    // is left as it is.
    constexpr auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                            | fs::perms::others_read | fs::perms::others_exec;
    const auto cacheHome = directory / "cache";
    const auto open = cacheHome / "talvenor";
    fs::create_directories(open);
    // Set explicitly, because the mode that create_directories gives depends on the process's
    // umask.
    fs::permissions(cacheHome, readable);
    fs::permissions(open, readable);
    ASSERT_TRUE(Paths::createPrivateDirectory(open));
    EXPECT_EQ(modeOf(open), fs::perms::owner_all);
    EXPECT_EQ(modeOf(cacheHome), readable);

    const auto file = directory / "file";
    TemporaryDirectory::write(file, "x");
    // Refused both when the path itself is a file and when a file stands in place of its parent.
    for (const auto& blocked : {file, file / "sub"})
        EXPECT_FALSE(Paths::createPrivateDirectory(blocked)) << blocked;
}
