#pragma once

#include <string>

namespace kit {

// What the crash reporter asks of the app while it writes an exception report: a text attached to
// the report. Called on the thread that reports the exception (the dying thread for an uncaught
// one); held weakly by the configuration.
class CrashReporterDelegate {
public:
    virtual ~CrashReporterDelegate() = default;
    virtual std::string attachmentForException(const std::string& name, const std::string& reason) = 0;
};

}  // namespace kit
