#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/services/CrashReporterConfiguration.h"
#include "tests/unit/services/ScopedDataHome.h"

namespace kit::testing {

constexpr const char* crashReporterAppId = "0a1b2c3d4e";

// The configuration the app starts the reporter with, at a fixed version.
inline CrashReporterConfiguration crashReporterConfiguration(std::shared_ptr<CrashReporterDelegate> delegate = nullptr)
{
    CrashReporterConfiguration configuration;
    configuration.unexpectedTerminationDetection = true;
    configuration.reportLogLevel = 2;
    configuration.channel = "release";
    configuration.version = "9.9.9";
    configuration.delegate = delegate;
    return configuration;
}

inline std::vector<std::filesystem::path> crashReports(const ScopedDataHome& home)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(home.appData() / "crashes", error))
        found.push_back(entry.path());
    return found;
}

// In sanitizer builds AddressSanitizer's own fault handler is installed before ours and ends the
// process itself, so, being there first, it would take every fault from the crash reporter. For the
// death-test children, which start afresh and read the variable then, it leaves them to us. Without
// a sanitizer nothing reads it.
class SanitizerLeavesFaultsAlone {
public:
    SanitizerLeavesFaultsAlone()
    {
        std::string options;
        if (const char* old = ::getenv(variable)) {
            previous_ = old;
            options = *previous_ + ":";
        }
        options += "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
        ::setenv(variable, options.c_str(), 1);
    }
    ~SanitizerLeavesFaultsAlone()
    {
        if (previous_)
            ::setenv(variable, previous_->c_str(), 1);
        else
            ::unsetenv(variable);
    }
    SanitizerLeavesFaultsAlone(const SanitizerLeavesFaultsAlone&) = delete;
    SanitizerLeavesFaultsAlone& operator=(const SanitizerLeavesFaultsAlone&) = delete;

private:
    static constexpr const char* variable = "ASAN_OPTIONS";
    std::optional<std::string> previous_;
};

}  // namespace kit::testing
