#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/Result.h"
#include "platform/services/CrashReporterConfiguration.h"

namespace kit {

// The app's crash reporter. Once started it leaves one small text report per event in
// reportsDirectory(), named <kind>-<seconds>-<nanoseconds>.txt:
//   "crash"      a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), with a backtrace; a fault
//                that another handler in the process mends (JavaScriptCore's) is none;
//   "terminate"  std::terminate, with the active exception's type and what() and the delegate's
//                attachment;
//   "exception"  reportException();
//   "block"      the main thread not answering for the block monitor's timeout, once per stall.
// The first two need unexpectedTerminationDetection, the last blockMonitorEnabled. Process-wide:
// start() once, on the main thread at launch; reportException() from any thread.
class CrashReporter {
public:
    // The Info.plist's "CrashReporterAppId": 10 lowercase hexadecimal digits issued by the service.
    static Result<std::string> appIdFromInfo(const InfoDictionary& info);

    // Fails, with a log line, for a malformed app id, a second start, or a reports directory that
    // cannot be made; nothing is installed then.
    static Status start(const std::string& appId, const CrashReporterConfiguration& configuration);
    // Puts back the handlers start() replaced and stops the block monitor. For tests.
    static void stop();
    static bool isStarted();

    // Writes an "exception" report at once, with the delegate's attachment, and gives its path.
    // Before start() nothing is written. Called again from inside the delegate's attachment (as the
    // app's delegate does) it writes nothing more: the exception is already in the report being made.
    static Result<std::filesystem::path> reportException(const std::string& name, const std::string& reason);

    // <data directory>/crashes
    static std::filesystem::path reportsDirectory();

    // Told of each report after it is written, on the writing thread; not for "crash" reports, whose
    // process is dying. An empty observer stops observing.
    using ReportObserver = std::function<void(const std::filesystem::path& report, const std::string& kind)>;
    static void setReportObserver(ReportObserver observer);
};

}  // namespace kit
