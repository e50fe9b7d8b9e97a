#pragma once

#include <string>

namespace kit {

// The crash reporter's handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. They chain with the
// handlers installed before and after them (JavaScriptCore's, which mends faults of its own): a
// handler that was there first gets a fault first, and a fault it mends leaves no report. Otherwise
// the handler writes one "crash" report into an already open directory, using async-signal-safe
// calls only, then puts the default action back and raises the signal again so the process dies as
// it would have. Everything that can be prepared (the report's fixed lines, the directory, the
// unwinder, the main thread's alternate signal stack) is prepared by install(). Process-wide; owned
// by CrashReporter, which calls install and uninstall under its own lock.
class FatalSignalHandler {
public:
    // fixedLines: ready-made "key: value\n" lines that go into every report. The directory stays
    // the caller's; it must stay open until uninstall().
    static void install(int directoryFd, const std::string& fixedLines);
    // Puts back the handlers that were there before install(), for each signal whose handler is still
    // ours; one installed over ours stays, and ours then only passes the signal on.
    static void uninstall();
    static bool isInstalled();

    // One report per process death: whoever claims first writes it. The terminate path claims before
    // writing and then aborts; the SIGABRT that follows finds the claim and only dies.
    static bool claimCrashReport();
    static void crashReportWritten();
    // Tests run the reporter more than once in one process.
    static void resetClaim();
};

}  // namespace kit
