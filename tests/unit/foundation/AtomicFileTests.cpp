/*
 * Runs AtomicFile against real files in a temporary directory. The write tests look at the target,
 * the backup beside it and any temporaries left behind; the last test plants leftovers by hand and
 * checks which of them removeLeftovers deletes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/foundation/AtomicFile.h"
#include "tests/unit/support/TemporaryDirectory.h"

using kit::testing::TemporaryDirectory;

namespace {

// Compares whole path strings, which works because the prefix includes the target's directory and
// the iterator's entries begin with that same directory. Each match adds 1.
int countTemporaries(const std::filesystem::path& target)
{
    const auto prefix = kit::AtomicFile::temporaryPrefix(target);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
        count += entry.path().string().rfind(prefix, 0) == 0;
    return count;
}

}  // namespace

TEST(AtomicFile, ReplacesTheTargetAndKeepsThePreviousCopyOnlyWhenAsked)
{
    TemporaryDirectory directory;
    const auto target = directory / "prefs.plist";
    const auto backup = kit::AtomicFile::backupPath(target);
    EXPECT_EQ(backup, directory / "prefs.plist.bak");

    // A backup is asked for, but there is no earlier file to keep, so none appears.
    ASSERT_TRUE(kit::AtomicFile::write(target, "one", true));
    EXPECT_EQ(TemporaryDirectory::read(target), "one");
    EXPECT_FALSE(std::filesystem::exists(backup));

    ASSERT_TRUE(kit::AtomicFile::write(target, "two", true));
    EXPECT_EQ(TemporaryDirectory::read(target), "two");
    EXPECT_EQ(TemporaryDirectory::read(backup), "one");

    // Without the flag the backup stays as it was: it still holds "one", neither replaced by "two"
    // nor removed.
    ASSERT_TRUE(kit::AtomicFile::write(target, "three", false));
    EXPECT_EQ(TemporaryDirectory::read(target), "three");
    EXPECT_EQ(TemporaryDirectory::read(backup), "one");

    EXPECT_EQ(countTemporaries(target), 0);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AtomicFile, FailsCleanlyWhenTheDirectoryIsMissing)
{
    TemporaryDirectory directory;
    auto written = kit::AtomicFile::write(directory / "missing" / "prefs.plist", "data", true);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("prefs.plist"), std::string::npos) << written.error();
}

TEST(AtomicFile, RemovesOnlyItsOwnLeftovers)
{
    TemporaryDirectory directory;
    const auto target = directory / "prefs.plist";
    TemporaryDirectory::write(target, "good");
    TemporaryDirectory::write(kit::AtomicFile::temporaryPrefix(target) + "a1B2c3", "half");
    // One character longer than the name before it, so a match on an exact length would miss it.
    // Both count, hence the 2 below.
    TemporaryDirectory::write(kit::AtomicFile::temporaryPrefix(target) + "a1B2c3b", "link");
    TemporaryDirectory::write(directory / ".other.plist.tmp-a1B2c3", "someone else's");

    EXPECT_EQ(kit::AtomicFile::removeLeftovers(target), 2);
    EXPECT_EQ(countTemporaries(target), 0);
    EXPECT_EQ(TemporaryDirectory::read(target), "good");
    EXPECT_TRUE(std::filesystem::exists(directory / ".other.plist.tmp-a1B2c3"));
}
