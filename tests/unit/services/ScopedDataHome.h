#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/unit/support/TemporaryDirectory.h"

namespace kit::testing {

// Points XDG_DATA_HOME at a fresh temporary directory for one test and puts the old value back after.
// A death-test child runs its test again from the start; it finds the parent's directory handed down
// in the environment and writes there, so the parent can read what the child left.
class ScopedDataHome {
public:
    ScopedDataHome()
    {
        if (const char* old = ::getenv("XDG_DATA_HOME"))
            previous_ = old;
        if (const char* inherited = ::getenv(handedDown)) {
            path_ = inherited;
        } else {
            directory_.emplace();
            path_ = directory_->path();
            ::setenv(handedDown, path_.c_str(), 1);
        }
        ::setenv("XDG_DATA_HOME", path_.c_str(), 1);
    }
    ~ScopedDataHome()
    {
        if (!directory_)
            return;
        ::unsetenv(handedDown);
        if (previous_)
            ::setenv("XDG_DATA_HOME", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

    // $XDG_DATA_HOME/talvenor, where Paths::dataDirectory() now points.
    std::filesystem::path appData() const { return path_ / "talvenor"; }

private:
    static constexpr const char* handedDown = "TALVENOR_TEST_DATA_HOME";

    std::optional<TemporaryDirectory> directory_;
    std::filesystem::path path_;
    std::optional<std::string> previous_;
};

}  // namespace kit::testing
