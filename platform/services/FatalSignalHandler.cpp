#include "platform/services/FatalSignalHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Other code in the process keeps handlers of its own for these signals, and some of them mend
// faults and let the thread go on. JavaScriptCore installs one for SIGSEGV and SIGBUS when its first
// VM is made: WebAssembly memory and VM traps fault on purpose, and its handler moves the thread to
// its own code and returns; a fault it does not own it passes to the action it found when it
// installed (calling it directly when that was a function), or it puts the default action back and
// returns so the fault comes again and kills. Either of us may be installed first, so the handler
// works like this:
//
// - The handler that was there before ours ("previous") gets the signal first when it is a function
//   that may mend it: it is called directly, with the same siginfo and context and its own mask
//   added, as the kernel would have called it. If it returns with our handler still in place, the
//   fault was its own and has been dealt with: no report, the thread goes on. If it put the default
//   action back (JavaScriptCore does for a fault that is not its own), or called back into us, it
//   gave up: we write the report and die.
// - When such a handler was installed after us, it keeps ours as its previous action and calls us
//   for what it does not own; ours then finds its own previous (the default action) cannot mend
//   anything, writes the report and dies. A call back into us while this thread is inside the
//   previous handler means the chain came round to us: it counts as giving up, never as a second
//   hand-over, so the chain cannot recurse.
// - A previous handler that cannot mend anything still gets the signal, after the report, as
//   Breakpad and Crashpad pass it on: for SIGABRT (abort() ends the process once the handler
//   returns) and for a one-shot SA_RESETHAND handler.
// - Dying is: put the default action back and raise the signal. It stays pending while the thread
//   is inside a handler and is delivered with the default action when the outermost one returns, so
//   the process ends by the signal it got, whoever called us.
// - A previous handler that returns from a fault without mending it or moving the thread on would
//   have the instruction fault again forever. After a long run of returns from the same fault (same
//   instruction, same address) we take it as having given up. JavaScriptCore moves the instruction
//   pointer when it handles a WebAssembly fault, so its thousands of identical faults never count.
// - SIG_IGN counts as the default action: the kernel does not let a process ignore a fault, and
//   abort() ends the process whatever the disposition.
//
// A previous handler that leaves by longjmp leaves this thread marked as inside it; later signals on
// that thread then go straight to the report. The handler makes async-signal-safe calls only.
namespace kit {
namespace {

constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t signalCount = std::size(handledSignals);

// What each signal's disposition was before install(). Kept after uninstall(): a handler installed
// over ours may still call ours, which then passes the signal on to these.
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

// Returns in a row from one unmended fault after which the previous handler is taken to have given up.
constexpr unsigned unmendedReturnLimit = 1000;

// Per thread: whether this thread is inside the previous handler, called from ours, and the last
// fault that handler returned from without moving the thread on. Constant-initialised and
// initial-exec, so reading it in the handler never allocates.
struct HandOver {
    bool inside = false;
    int number = 0;
    std::uintptr_t instruction = 0;
    std::uintptr_t address = 0;
    unsigned returns = 0;
};
[[gnu::tls_model("initial-exec")]] thread_local HandOver handOver;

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

void onFatalSignal(int number, siginfo_t* info, void* context);

const struct sigaction* previousActionFor(int number)
{
    for (std::size_t i = 0; i < signalCount; ++i) {
        if (handledSignals[i] == number)
            return &previousActions[i];
    }
    return nullptr;
}

bool isFunction(const struct sigaction& action)
{
    // sa_handler and sa_sigaction share their storage; the two special values read the same in both.
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// A fault the kernel raised for an instruction, which runs again when the handler returns; not a
// signal sent by kill, raise or abort.
bool isFault(const siginfo_t* info)
{
    return info && info->si_code > 0;
}

// 0 where we do not know the context's layout; the unmended-fault check is then off.
std::uintptr_t instructionPointer(const void* context)
{
    if (!context)
        return 0;
    [[maybe_unused]] const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(machine->gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<std::uintptr_t>(machine->gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(machine->pc);
#else
    return 0;
#endif
}

bool ourHandlerIsInPlace(int number)
{
    struct sigaction now {};
    return ::sigaction(number, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == onFatalSignal;
}

// Calls the previous handler as the kernel would have, with its mask added to the one in force.
void callPrevious(const struct sigaction& previous, int number, siginfo_t* info, void* context)
{
    sigset_t saved;
    ::pthread_sigmask(SIG_BLOCK, &previous.sa_mask, &saved);
    handOver.inside = true;
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(number, info, context);
    else
        previous.sa_handler(number);
    handOver.inside = false;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

bool mayMend(int number, const struct sigaction& previous)
{
    return number != SIGABRT && isFunction(previous) && !(previous.sa_flags & SA_RESETHAND);
}

bool keepsReturningFrom(int number, const siginfo_t* info, std::uintptr_t instruction)
{
    return isFault(info) && instruction != 0 && handOver.returns >= unmendedReturnLimit && handOver.number == number
           && handOver.instruction == instruction
           && handOver.address == reinterpret_cast<std::uintptr_t>(info->si_addr);
}

void noteReturn(int number, const siginfo_t* info, std::uintptr_t before, std::uintptr_t after)
{
    const auto address = isFault(info) ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    if (!isFault(info) || before == 0 || before != after) {
        handOver.returns = 0;
    } else if (handOver.number == number && handOver.instruction == before && handOver.address == address) {
        ++handOver.returns;
    } else {
        handOver = HandOver{false, number, before, address, 1};
    }
}

// Writes the report (once per process, and only while installed), hands the signal to the previous
// handler when there is one to tell, and leaves the signal pending with the default action.
void reportAndDie(int number, siginfo_t* info, void* context, const struct sigaction* passOnTo)
{
    if (installed.load()) {
        if (FatalSignalHandler::claimCrashReport()) {
            writeReport(number, info);
            FatalSignalHandler::crashReportWritten();
        } else if (writerThread.load() != currentThread()) {
            waitForOtherWriter();
        }
    }
    if (passOnTo && isFunction(*passOnTo))
        callPrevious(*passOnTo, number, info, context);

    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    // Still blocked while a handler runs; delivered, with the default action, once the outermost returns.
    ::raise(number);
}

void onFatalSignal(int number, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const struct sigaction* previous = previousActionFor(number);
    const bool calledBack = handOver.inside;
    const std::uintptr_t instruction = instructionPointer(context);

    const bool handOverFirst = previous && !calledBack && mayMend(number, *previous);

    if (handOverFirst && !keepsReturningFrom(number, info, instruction)) {
        callPrevious(*previous, number, info, context);
        if (ourHandlerIsInPlace(number)) {
            noteReturn(number, info, instruction, instructionPointer(context));
            errno = savedErrno;
            return;
        }
        reportAndDie(number, info, context, nullptr);
    } else {
        // The previous handler has had its turn already when it was called first or is calling us.
        reportAndDie(number, info, context, handOverFirst || calledBack ? nullptr : previous);
    }
    errno = savedErrno;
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
    // A handler installed over ours stays: it keeps ours as its previous action, and ours now passes
    // the signal on without a report.
    for (std::size_t i = 0; i < signalCount; ++i) {
        if (ourHandlerIsInPlace(handledSignals[i]))
            ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    }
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
