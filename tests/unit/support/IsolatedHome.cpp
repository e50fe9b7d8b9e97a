#include <stdlib.h>

#include <filesystem>

// Every unit test process works in a home of its own, made before the first test and removed at exit:
// the preferences, caches and data the code under test writes never touch the user's. A death test's
// child process, started again from the test program, shares its parent's home.
namespace {

constexpr const char* ownerVariable = "TALVENOR_UNIT_HOME";

struct IsolatedHome {
    IsolatedHome()
    {
        if (const char* owner = ::getenv(ownerVariable); owner && *owner)
            return;
        char pattern[] = "/tmp/talvenor-unit-home-XXXXXX";
        if (!::mkdtemp(pattern))
            return;
        directory = pattern;
        ::setenv(ownerVariable, pattern, 1);
        ::setenv("XDG_CONFIG_HOME", (directory / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (directory / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (directory / "cache").c_str(), 1);
    }
    ~IsolatedHome()
    {
        std::error_code ignored;
        if (!directory.empty())
            std::filesystem::remove_all(directory, ignored);
    }
    std::filesystem::path directory;
};

const IsolatedHome home;

}  // namespace
