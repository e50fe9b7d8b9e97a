#include "platform/services/FatalSignalHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kit {
namespace {

constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t signalCount = std::size(handledSignals);

struct sigaction previousActions[signalCount];
std::atomic<bool> installed{false};

// Prepared by install(), read by the handler; never changed while the handlers are in place.
char fixedLines[2048];
std::size_t fixedLength = 0;
std::atomic<int> directory{-1};

// Who is writing the one report, and whether it is done.
std::atomic<bool> claimed{false};
std::atomic<bool> written{false};
std::atomic<long> writerThread{0};

// A stack overflow leaves no room to run the handler on the faulting stack.
alignas(16) char alternateStack[64 * 1024];

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free
                  && std::atomic<long>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

long currentThread()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

// Formatting without malloc, locale or stdio: each call appends what fits and drops the rest, always
// leaving room for the terminating NUL.
struct Line {
    static constexpr std::size_t capacity = 511;
    char text[capacity + 1];
    std::size_t length = 0;

    void add(const char* piece)
    {
        while (*piece && length < capacity)
            text[length++] = *piece++;
    }
    const char* cString()
    {
        text[length] = '\0';
        return text;
    }
    void addNumber(unsigned long long value, int minimumDigits = 1)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < static_cast<int>(sizeof digits));
        while (count < minimumDigits && count < static_cast<int>(sizeof digits))
            digits[count++] = '0';
        while (count > 0 && length < capacity)
            text[length++] = digits[--count];
    }
    void addHex(std::uintptr_t value)
    {
        add("0x");
        char digits[2 * sizeof value];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value > 0);
        while (count > 0 && length < capacity)
            text[length++] = digits[--count];
    }
};

void writeAll(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t count = ::write(fd, bytes, length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        bytes += count;
        length -= static_cast<std::size_t>(count);
    }
}

const char* signalName(int number)
{
    switch (number) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    }
    return "signal";
}

const char* signalReason(int number)
{
    switch (number) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGFPE: return "Floating-point exception";
    case SIGILL: return "Illegal instruction";
    case SIGABRT: return "Aborted";
    }
    return "Fatal signal";
}

void writeReport(int number, const siginfo_t* info)
{
    const int dir = directory.load();
    if (dir < 0)
        return;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);

    // Written under a hidden name and renamed when complete, so a reader never takes half a report.
    Line name;
    name.add("crash-");
    name.addNumber(static_cast<unsigned long long>(now.tv_sec));
    name.add("-");
    name.addNumber(static_cast<unsigned long long>(now.tv_nsec), 9);
    name.add(".txt");
    Line hidden;
    hidden.add(".");
    hidden.add(name.cString());
    hidden.add(".tmp");

    const int fd = ::openat(dir, hidden.cString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;

    Line head;
    head.add("kind: crash\nsignal: ");
    head.add(signalName(number));
    head.add("\nreason: ");
    head.add(signalReason(number));
    if (number != SIGABRT && info) {
        head.add(" at ");
        head.addHex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    head.add("\ntime: ");
    head.addNumber(static_cast<unsigned long long>(now.tv_sec));
    head.add(".");
    head.addNumber(static_cast<unsigned long long>(now.tv_nsec), 9);
    head.add("\npid: ");
    head.addNumber(static_cast<unsigned long long>(::getpid()));
    head.add("\nthread: ");
    head.addNumber(static_cast<unsigned long long>(currentThread()));
    head.add("\n");
    writeAll(fd, head.text, head.length);
    writeAll(fd, fixedLines, fixedLength);

    writeAll(fd, "backtrace:\n", 11);
    void* frames[64];
    const int depth = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, depth, fd);

    ::fsync(fd);
    ::close(fd);
    ::renameat(dir, hidden.cString(), dir, name.cString());
}

void waitForOtherWriter()
{
    // Another thread is writing the report; give it a moment before the process goes down.
    for (int i = 0; i < 200 && !written.load(); ++i) {
        struct timespec pause {0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void onFatalSignal(int number, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    if (FatalSignalHandler::claimCrashReport()) {
        writeReport(number, info);
        FatalSignalHandler::crashReportWritten();
    } else if (writerThread.load() != currentThread()) {
        waitForOtherWriter();
    }

    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    errno = savedErrno;
    // Still blocked while this handler runs; delivered, with the default action, once it returns.
    ::raise(number);
}

// Only the thread that starts the reporter (the main thread) gets one; an overflow on another thread
// dies without a report.
void useAlternateStack()
{
    stack_t current {};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
}

}  // namespace

void FatalSignalHandler::install(int directoryFd, const std::string& lines)
{
    if (installed.load())
        uninstall();
    fixedLength = std::min(lines.size(), sizeof fixedLines);
    std::memcpy(fixedLines, lines.data(), fixedLength);
    if (fixedLength > 0 && fixedLines[fixedLength - 1] != '\n')
        fixedLines[fixedLength - 1] = '\n';
    directory.store(directoryFd);

    // backtrace() loads the unwinder on first use, which allocates; do it now, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);
    useAlternateStack();

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < signalCount; ++i)
        ::sigaction(handledSignals[i], &action, &previousActions[i]);
    installed.store(true);
}

void FatalSignalHandler::uninstall()
{
    if (!installed.exchange(false))
        return;
    for (std::size_t i = 0; i < signalCount; ++i)
        ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    directory.store(-1);
}

bool FatalSignalHandler::isInstalled()
{
    return installed.load();
}

bool FatalSignalHandler::claimCrashReport()
{
    if (claimed.exchange(true))
        return false;
    writerThread.store(currentThread());
    return true;
}

void FatalSignalHandler::crashReportWritten()
{
    written.store(true);
}

void FatalSignalHandler::resetClaim()
{
    written.store(false);
    writerThread.store(0);
    claimed.store(false);
}

}  // namespace kit
