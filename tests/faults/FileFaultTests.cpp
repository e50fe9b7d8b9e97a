/*
 * Defines write, fsync and rename for the whole test program, so that one chosen call fails with a
 * chosen errno inside one directory while other calls go on to the real function. A Fault object
 * turns this on for its own scope. The tests run AtomicFile and UserDefaults through a table of
 * faults and check that the previous contents survive. For the preferences they also check that
 * the unsaved change is written once the fault has gone.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Plist.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/unit/support/TemporaryDirectory.h"

// Which call fails, and how, while a test asks for it: only calls on the files of that test's directory.
namespace {

enum class Call { none, write, fsync, rename };
std::atomic<Call> failing{Call::none};
std::atomic<int> failure{0};
std::string faultyDirectory;

// write and fsync receive only a descriptor, so the file's path is read from its link under /proc.
// readlink adds no terminating zero, hence the explicit length. If it fails, the result is false
// and the call goes through to the real function.
bool inFaultyDirectory(int fd)
{
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    return length > 0 && std::string(path, static_cast<std::size_t>(length)).starts_with(faultyDirectory);
}

// RTLD_NEXT starts the search after the object making the call, so it finds the C library's
// function. An ordinary lookup could return the replacement here, which would then call itself
// without end.
template <typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

class Fault {
public:
    Fault(const std::filesystem::path& directory, Call call, int error)
    {
        // The links under /proc show resolved paths, so the directory is resolved too; with a
        // symbolic link left in it, the prefix would not match. canonical throws if the directory
        // does not exist.
        faultyDirectory = std::filesystem::canonical(directory).string();
        failure = error;
        // Set last, because the replaced calls read the error and the directory only once failing
        // names them.
        failing = call;
    }
    ~Fault() { failing = Call::none; }
};

}  // namespace

// C linkage gives this the same symbol name as the library function, so calls to write made by the
// code under test arrive here.
extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (failing == Call::write && inFaultyDirectory(fd)) {
        errno = failure;
        return -1;
    }
    return next(fd, bytes, count);
}

extern "C" int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    if (failing == Call::fsync && inFaultyDirectory(fd)) {
        errno = failure;
        return -1;
    }
    return next(fd);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    // rename gets paths instead of descriptors, so the target is compared as text.
    if (failing == Call::rename && std::string(to).starts_with(faultyDirectory)) {
        errno = failure;
        return -1;
    }
    return next(from, to);
}

namespace {

std::string contentsOf(const std::filesystem::path& file)
{
    // A file that cannot be parsed gives its error as text, so a failed comparison shows the
    // reason.
    auto parsed = kit::Plist::read(file);
    return parsed ? kit::toJSON(kit::Plist::toValue(parsed.value().get())) : "unreadable: " + parsed.error();
}

const struct {
    const char* name;
    Call call;
    int error;
} faults[] = {
    {"ENOSPC on write", Call::write, ENOSPC}, {"EIO on write", Call::write, EIO},   {"EIO on fsync", Call::fsync, EIO},
    {"ENOSPC on fsync", Call::fsync, ENOSPC}, {"EIO on rename", Call::rename, EIO},
};

}  // namespace

TEST(FileFaults, AFailedWriteLeavesTheLastGoodCopyAndNoTemporary)
{
    for (const auto& fault : faults) {
        kit::testing::TemporaryDirectory directory;
        const auto file = directory / "preferences.plist";
        ASSERT_TRUE(kit::AtomicFile::write(file, "good", false));
        {
            Fault injected(directory.path(), fault.call, fault.error);
            auto written = kit::AtomicFile::write(file, "new", true);
            ASSERT_FALSE(written) << fault.name;
            EXPECT_NE(written.error().find(std::strerror(fault.error)), std::string::npos)
                << fault.name << ": " << written.error();
        }
        std::size_t entries = 0;
        // Each entry other than the .bak file adds one. The good file alone gives 1, and a
        // temporary left behind would make it 2.
        for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
            entries += entry.path().filename() != "preferences.plist.bak";
        EXPECT_EQ(entries, 1u) << fault.name;
        EXPECT_EQ(kit::testing::TemporaryDirectory::read(file), "good") << fault.name;
    }
}

TEST(FileFaults, PreferencesKeepTheLastGoodCopyAndWriteTheChangeOnceTheDiskRecovers)
{
    for (const auto& fault : faults) {
        kit::testing::TemporaryDirectory directory;
        const auto file = directory / "preferences.plist";
        auto defaults = kit::UserDefaults::open(file);
        defaults->setInteger("round", 1);
        ASSERT_TRUE(defaults->synchronize());
        {
            Fault injected(directory.path(), fault.call, fault.error);
            defaults->setInteger("round", 2);
            EXPECT_FALSE(defaults->synchronize()) << fault.name;
            EXPECT_EQ(contentsOf(file), R"({"round":1})") << fault.name;
        }
        // Nothing is set again before this call, so the failed attempt must have left the change
        // pending. The file goes from round 1, through the failure, to round 2.
        EXPECT_TRUE(defaults->synchronize()) << fault.name;
        EXPECT_EQ(contentsOf(file), R"({"round":2})") << fault.name;
    }
}
