#pragma once

#include <memory>
#include <string>

#include "platform/services/CrashReporterDelegate.h"

namespace kit {

// The settings the app gives CrashReporter::start. A plain value, copied by start().
struct CrashReporterConfiguration {
    // Catch fatal signals and std::terminate and leave a report behind.
    bool unexpectedTerminationDetection = false;
    // Recorded in every report as "logLevel"; the app uses 2.
    int reportLogLevel = 0;
    // Report the main thread not answering for blockMonitorTimeout seconds.
    bool blockMonitorEnabled = false;
    double blockMonitorTimeout = 5.0;
    std::weak_ptr<CrashReporterDelegate> delegate;
    std::string channel;
    // The version recorded in reports; empty takes CFBundleShortVersionString from the Info.plist.
    std::string version;
};

}  // namespace kit
