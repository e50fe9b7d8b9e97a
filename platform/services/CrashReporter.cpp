/*
 * Turns uncaught exceptions, reported exceptions and main thread stalls into text files in one
 * directory, and switches that machinery on and off. start() publishes one unchanging state
 * object. Each reporting path takes its own reference to it under the mutex, then gathers its text
 * without the lock and ends in writeReport(), which also tells the observer. Fatal signals are
 * written elsewhere, by FatalSignalHandler, which start() gives the directory's descriptor and the
 * common lines. Both sides share one claim, so a terminate that goes on to abort() leaves one
 * report and not two.
 */
#include "platform/services/CrashReporter.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <typeinfo>

#include <fmt/format.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/TypeName.h"
#include "platform/foundation/Unique.h"
#include "platform/services/BlockMonitor.h"
#include "platform/services/FatalSignalHandler.h"

namespace kit {
namespace {

// Filled in by start() and not changed once it is published as const, so threads read it without a
// lock.
struct Running {
    std::string appId;
    CrashReporterConfiguration configuration;
    std::filesystem::path directory;
    // The lines every report carries, made once at start().
    std::string fixedLines;
};

// Guards the four variables below. It is not recursive, and reportBlock() and onTerminate() take
// it too, so none of them may be waited for while it is held.
std::mutex mutex;
std::shared_ptr<const Running> running;
// Owned here: start() opens it and stop() closes it, while the signal handler only borrows it.
int directoryFd = -1;
std::unique_ptr<BlockMonitor> monitor;
std::terminate_handler previousTerminate = nullptr;

// Separate from the mutex above because the observer does not belong to a start: it may be set
// before one and stays after stop().
std::mutex observerMutex;
// The caller must hold observerMutex for as long as it uses the reference.
CrashReporter::ReportObserver& currentObserver()
{
    static CrashReporter::ReportObserver observer;
    return observer;
}

// Set while the delegate makes an attachment, so its own reportException() is not a second report.
thread_local bool askingDelegate = false;

// Explicit ranges keep the test independent of the locale and refuse capitals: "0123abcdef"
// passes, "0123ABCDEF" does not.
bool isAppId(const std::string& text)
{
    if (text.size() != 10)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Report fields are one line each.
std::string oneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    // A break inside a value would let its remainder pass for another field. "a", line feed, "b"
    // comes out as the four characters a, \, n, b.
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    return line;
}

// The returned reference keeps the state alive for a report in progress even if stop() drops the
// shared one meanwhile. Null means not started.
std::shared_ptr<const Running> current()
{
    std::lock_guard lock(mutex);
    return running;
}

std::string backtraceText()
{
    void* frames[64];
    const int depth = ::backtrace(frames, 64);
    // The array and its strings are one allocation, so a single free releases them. It is null
    // when memory runs out, and the text then stays empty.
    Unique<char*, std::free> symbols(::backtrace_symbols(frames, depth));
    std::string text;
    for (int i = 0; symbols && i < depth; ++i) {
        text += symbols.get()[i];
        text += '\n';
    }
    return text;
}

std::string attachmentFor(const Running& state, const std::string& name, const std::string& reason)
{
    // Holding the delegate for the whole call keeps it from being destroyed half way through.
    auto delegate = state.configuration.delegate.lock();
    if (!delegate)
        return {};
    askingDelegate = true;
    std::string attachment;
    try {
        attachment = delegate->attachmentForException(name, reason);
    } catch (const std::exception& error) {
        log::error("CrashReporter: the delegate's attachment for {} threw {}; the report goes without it", name,
                   error.what());
    } catch (...) {
        log::error("CrashReporter: the delegate's attachment for {} threw; the report goes without it", name);
    }
    // Both handlers above fall through to here. Were the flag left set, reportException() would
    // refuse every later exception on this thread.
    askingDelegate = false;
    return attachment;
}

// fields: "key: value\n" lines after kind; sections: whatever follows the fixed lines.
Result<std::filesystem::path> writeReport(const Running& state, const std::string& kind, const std::string& fields,
                                          const std::string& sections)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The clock is read once, so the name and the "time" field agree. Nanoseconds are padded to
    // nine digits: 12 s and 5000000 ns give "exception-12-005000000.txt", which keeps names within
    // one second in time order.
    const auto path = state.directory / fmt::format("{}-{}-{:09}.txt", kind, now.tv_sec, now.tv_nsec);
    const std::string text = fmt::format("kind: {}\n{}time: {}.{:09}\npid: {}\n{}{}", kind, fields, now.tv_sec,
                                         now.tv_nsec, ::getpid(), state.fixedLines, sections);
    if (auto written = AtomicFile::write(path, text, false); !written) {
        log::error("CrashReporter: cannot write the {} report: {}", kind, written.error());
        return Result<std::filesystem::path>::failure(written.error());
    }
    log::info("CrashReporter: wrote a {} report, {}", kind, path.string());

    // Copied out so that it is called without the lock and may itself call setReportObserver(). A
    // failed write has returned by now, so the observer hears only of reports that were written.
    CrashReporter::ReportObserver observer;
    {
        std::lock_guard lock(observerMutex);
        observer = currentObserver();
    }
    if (observer)
        observer(path, kind);
    return path;
}

std::string exceptionFields(const std::string& name, const std::string& reason)
{
    return fmt::format("name: {}\nreason: {}\n", oneLine(name), oneLine(reason));
}

// The attachment goes in as it is, line breaks included, and therefore comes last, after all the
// one-line fields.
std::string exceptionSections(const std::string& attachment)
{
    std::string sections = "backtrace:\n" + backtraceText();
    if (attachment.empty())
        return sections;
    sections += "attachment:\n" + attachment;
    if (attachment.back() != '\n')
        sections += '\n';
    return sections;
}

// Works only while the exception is still being handled, as it is in a terminate handler.
void describeActiveException(std::string& name, std::string& reason)
{
    const std::exception_ptr active = std::current_exception();
    // std::terminate also runs with no exception at all, for example when a joinable std::thread
    // is destroyed.
    if (!active) {
        name = "std::terminate";
        reason = "terminate called without an active exception";
        return;
    }
    const std::type_info* type = abi::__cxa_current_exception_type();
    name = type ? demangledTypeName(type->name()) : "unknown exception";
    // Throwing it again is how what() is reached from an exception_ptr. Something like "throw 42"
    // lands in the second handler, where the type name is all there is to tell.
    try {
        std::rethrow_exception(active);
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = "(not derived from std::exception)";
    }
}

[[noreturn]] void onTerminate()
{
    // Both are copied so that the lock is free during the report: the delegate and the observer
    // run app code, which may call back into the reporter.
    std::terminate_handler next = nullptr;
    std::shared_ptr<const Running> state;
    {
        std::lock_guard lock(mutex);
        next = previousTerminate;
        state = running;
    }
    // The first claimant writes. A thread that terminates while another is already reporting skips
    // straight to the next handler.
    if (state && FatalSignalHandler::claimCrashReport()) {
        try {
            std::string name;
            std::string reason;
            describeActiveException(name, reason);
            log::error("CrashReporter: terminating on {}: {}", name, reason);
            const std::string attachment = attachmentFor(*state, name, reason);
            writeReport(*state, "terminate", exceptionFields(name, reason), exceptionSections(attachment));
        } catch (...) {
            // Out of memory while dying: the report is lost, the death goes on.
        }
        // Reached even when the report was lost. A thread waiting in the signal handler for this
        // writer would otherwise sit out all 200 pauses of 10 ms, 2 s in total.
        FatalSignalHandler::crashReportWritten();
    }
    // The standard handler still prints the exception; its abort finds the report already claimed.
    if (next && next != onTerminate)
        next();
    // A terminate handler must not return, so this covers a missing next handler and one that
    // comes back.
    std::abort();
}

// Runs on the watchdog's thread, so a backtrace taken here would show that thread and not the
// stalled one; the report carries none.
void reportBlock(double stalledSeconds, double threshold)
{
    auto state = current();
    if (!state)
        return;
    log::warn("CrashReporter: the main thread has not answered for {:.3f} s", stalledSeconds);
    writeReport(*state, "block", fmt::format("duration: {:.3f}\nthreshold: {:.3f}\n", stalledSeconds, threshold), "");
}

// Temporaries of reports whose writer died half way; every report file has a visible name.
void removeLeftovers(const std::filesystem::path& directory)
{
    // With an error code, a directory that cannot be opened gives an empty loop and a failed
    // removal is passed over, instead of either throwing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.front() == '.')
            std::filesystem::remove(entry.path(), error);
    }
}

// A missing version never keeps the reporter from starting: the configured one wins, then the
// Info.plist's, then "unknown".
std::string versionFor(const CrashReporterConfiguration& configuration)
{
    if (!configuration.version.empty())
        return configuration.version;
    auto version = InfoDictionary::main().string("CFBundleShortVersionString");
    if (version)
        return version.value();
    log::warn("CrashReporter: no app version for reports ({}); they say \"unknown\"", version.error());
    return "unknown";
}

}  // namespace

Result<std::string> CrashReporter::appIdFromInfo(const InfoDictionary& info)
{
    auto text = info.string("CrashReporterAppId");
    if (!text)
        return Result<std::string>::failure(text.error());
    if (!isAppId(text.value()))
        return Result<std::string>::failure(
            fmt::format("{}: CrashReporterAppId \"{}\" is not 10 lowercase hexadecimal digits", info.file().string(),
                        log::masked(text.value())));
    return std::move(text).value();
}

// Everything that can be refused is checked before the state is published, so a failed start
// leaves the variables above as they were.
Status CrashReporter::start(const std::string& appId, const CrashReporterConfiguration& configuration)
{
    if (!isAppId(appId)) {
        log::error("CrashReporter: app id \"{}\" ({} characters) is not 10 lowercase hexadecimal digits; not started",
                   log::masked(appId), appId.size());
        return Status::failure("the app id is not 10 lowercase hexadecimal digits");
    }
    // Held to the end, so of two simultaneous starts the second finds the first one's state and is
    // turned away.
    std::lock_guard lock(mutex);
    if (running) {
        log::warn("CrashReporter: start() when already started; the first configuration stays");
        return Status::failure("already started");
    }
    const auto directory = reportsDirectory();
    if (auto made = Paths::createPrivateDirectory(directory); !made) {
        log::error("CrashReporter: {}; not started", made.error());
        return Status::failure(made.error());
    }
    // Comes before this start's handlers go in, so none of them can have a hidden temporary open
    // yet.
    removeLeftovers(directory);
    // Opened ahead of time because the signal handler creates and renames its file relative to
    // this descriptor. O_CLOEXEC keeps it out of programs the process executes.
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // Read first, since logging may change errno.
        const std::string reason = std::error_code(errno, std::generic_category()).message();
        log::error("CrashReporter: cannot open {}: {}; not started", directory.string(), reason);
        return Status::failure(reason);
    }

    auto state = std::make_shared<Running>();
    state->appId = appId;
    state->configuration = configuration;
    state->directory = directory;
    // The channel is cut before escaping, so 200 line breaks can still grow to 400 characters. The
    // signal handler keeps only the first 2048 bytes of these lines.
    state->fixedLines = fmt::format("appId: {}\nappVersion: {}\nchannel: {}\nlogLevel: {}\n", appId,
                                    oneLine(versionFor(configuration)), oneLine(configuration.channel.substr(0, 200)),
                                    configuration.reportLogLevel);
    running = state;
    directoryFd = fd;

    if (configuration.unexpectedTerminationDetection) {
        // The lines are copied into the handler's own buffer; the descriptor is not duplicated and
        // must stay open until uninstall().
        FatalSignalHandler::install(fd, state->fixedLines);
        previousTerminate = std::set_terminate(onTerminate);
    }
    double timeout = configuration.blockMonitorTimeout;
    if (configuration.blockMonitorEnabled) {
        // Written as a negation so that NaN, which compares false with everything, is caught along
        // with zero and negatives; isfinite() catches infinity.
        if (!(timeout > 0) || !std::isfinite(timeout)) {
            log::warn("CrashReporter: block monitor timeout {} is not a positive number of seconds; using 5.0",
                      timeout);
            timeout = 5.0;
        }
        // The timeout is captured by value because the monitor outlives this call, and reports
        // then show the corrected value.
        monitor = std::make_unique<BlockMonitor>(timeout, [timeout](double stalled) { reportBlock(stalled, timeout); });
    }
    log::info("CrashReporter: started for app {} on channel \"{}\"; termination detection {}, block monitor {}",
              log::masked(appId), configuration.channel, configuration.unexpectedTerminationDetection ? "on" : "off",
              configuration.blockMonitorEnabled ? fmt::format("at {:.1f} s", timeout) : std::string("off"));
    return Done{};
}

void CrashReporter::stop()
{
    // The watchdog may be writing a report, which takes the lock; it is joined outside it.
    std::unique_ptr<BlockMonitor> finishing;
    {
        std::lock_guard lock(mutex);
        if (!running)
            return;
        finishing = std::move(monitor);
        // Installed only when termination detection was on, which is also the only case where the
        // terminate handler was replaced.
        if (FatalSignalHandler::isInstalled()) {
            FatalSignalHandler::uninstall();
            std::set_terminate(previousTerminate);
            previousTerminate = nullptr;
        }
        // Without this a later start() would find the claim taken and write neither "crash" nor
        // "terminate" reports. The descriptor is closed only after uninstall() has made the
        // handler forget it.
        FatalSignalHandler::resetClaim();
        ::close(directoryFd);
        directoryFd = -1;
        running.reset();
    }
    // The state is already gone, so a stall noticed this late finds nothing to report to and
    // returns.
    finishing.reset();
}

bool CrashReporter::isStarted()
{
    return current() != nullptr;
}

Result<std::filesystem::path> CrashReporter::reportException(const std::string& name, const std::string& reason)
{
    // Stops the delegate from being asked again from inside its own call, without end. The flag is
    // per thread, so exceptions on other threads still get their reports.
    if (askingDelegate) {
        log::info("CrashReporter: {} is already in the report being written", oneLine(name));
        return Result<std::filesystem::path>::failure("already in the report being written");
    }
    auto state = current();
    if (!state) {
        log::warn("CrashReporter: exception {} ({}) reported before start(); not recorded", oneLine(name),
                  oneLine(reason));
        return Result<std::filesystem::path>::failure("the crash reporter is not started");
    }
    // Takes no claim, so a process can leave many of these. The backtrace shows where
    // reportException() was called, not where the exception was thrown.
    const std::string attachment = attachmentFor(*state, name, reason);
    return writeReport(*state, "exception", exceptionFields(name, reason), exceptionSections(attachment));
}

std::filesystem::path CrashReporter::reportsDirectory()
{
    return Paths::dataDirectory() / "crashes";
}

// A report that copied the old observer just before the change may still call it after this
// returns.
void CrashReporter::setReportObserver(ReportObserver observer)
{
    std::lock_guard lock(observerMutex);
    currentObserver() = std::move(observer);
}

}  // namespace kit
