#include <gtest/gtest.h>

#include <jsc/jsc.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/services/CrashReporter.h"
#include "tests/unit/services/CrashReporterTesting.h"
#include "tests/unit/services/ScopedDataHome.h"

using kit::CrashReporter;
using kit::testing::TemporaryDirectory;

namespace {

// Behaves as JavaScriptCore's handler does: it owns the faults on one guard page and mends them by
// opening the page and returning, so the instruction runs again; any other fault goes to the action
// it found when it installed, called directly if that was a function, or it puts the default action
// back and returns.
struct GuardPageHandler {
    static inline char* page = nullptr;
    static inline struct sigaction previous {};

    static void install()
    {
        page = static_cast<char*>(::mmap(nullptr, size(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        struct sigaction action {};
        action.sa_sigaction = handle;
        action.sa_flags = SA_SIGINFO;
        ::sigfillset(&action.sa_mask);
        ::sigaction(SIGSEGV, &action, &previous);
    }

    static std::size_t size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

    static void handle(int number, siginfo_t* info, void* context)
    {
        char* address = static_cast<char*>(info->si_addr);
        if (address >= page && address < page + size()) {
            ::mprotect(page, size(), PROT_READ | PROT_WRITE);
            return;
        }
        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            if (previous.sa_flags & SA_SIGINFO)
                previous.sa_sigaction(number, info, context);
            else
                previous.sa_handler(number);
            return;
        }
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(number, &fallback, nullptr);
    }
};

void writeTo(std::uintptr_t address)
{
    // Through a volatile, so the compiler cannot tell where the store goes.
    volatile std::uintptr_t target = address;
    *reinterpret_cast<volatile int*>(target) = 1;
}

// Each child faults at an address of its own, which its report names ("at 0x...").
std::string faultLine(std::uintptr_t address)
{
    char text[64];
    std::snprintf(text, sizeof text, "reason: Segmentation fault at %#lx\n", static_cast<unsigned long>(address));
    return text;
}

std::size_t countReportsWith(const kit::testing::ScopedDataHome& home, const std::string& line)
{
    std::size_t count = 0;
    for (const auto& file : kit::testing::crashReports(home))
        count += TemporaryDirectory::read(file).find(line) != std::string::npos;
    return count;
}

void startReporter()
{
    if (!CrashReporter::start(kit::testing::crashReporterAppId, kit::testing::crashReporterConfiguration()))
        std::_Exit(10);
}

class FatalSignalHandlerFixture : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { CrashReporter::stop(); }

    kit::testing::SanitizerLeavesFaultsAlone faultsToUs;
    kit::testing::ScopedDataHome home;
};

}  // namespace

TEST_F(FatalSignalHandlerFixture, AHandlerThatMendsItsOwnFaultsGetsThemFirstWhicheverWasInstalledFirst)
{
    const struct {
        const char* name;
        bool menderFirst;
        bool ownFault;
        std::uintptr_t foreignAddress;
    } cases[] = {
        {"mender first, its own fault", true, true, 0},
        {"mender first, a foreign fault", true, false, 0x110},
        {"reporter first, its own fault", false, true, 0},
        {"reporter first, a foreign fault", false, false, 0x120},
    };
    // A death-test child runs the test again up to its own statement, so the children all end
    // before anything is checked.
    for (const auto& c : cases) {
        const bool menderFirst = c.menderFirst;
        const bool ownFault = c.ownFault;
        const std::uintptr_t foreignAddress = c.foreignAddress;
        auto run = [&] {
            if (menderFirst)
                GuardPageHandler::install();
            startReporter();
            if (!menderFirst)
                GuardPageHandler::install();
            if (!ownFault)
                writeTo(foreignAddress);
            // The store runs again once the page is open, and the process goes on.
            *reinterpret_cast<volatile char*>(GuardPageHandler::page) = 42;
            std::_Exit(GuardPageHandler::page[0] == 42 ? 0 : 1);
        };
        if (ownFault) {
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "") << c.name;
        } else {
            EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGSEGV), "") << c.name;
        }
    }

    EXPECT_EQ(kit::testing::crashReports(home).size(), 2u) << "a mended fault leaves no report";
    for (const auto& c : cases) {
        if (!c.ownFault) {
            EXPECT_EQ(countReportsWith(home, faultLine(c.foreignAddress)), 1u) << c.name;
        }
    }
}

TEST_F(FatalSignalHandlerFixture, APreviousHandlerThatCannotMendTheFaultLeavesItToTheReportAndTheSignal)
{
    static void (*const tellsAndReturns)(int) = [](int) {
        constexpr char text[] = "the previous handler ran\n";
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, text, sizeof text - 1);
    };
    static void (*const returns)(int) = [](int) {};
    const struct {
        const char* name;
        int number;
        void (*previous)(int);
        unsigned flags;
        std::uintptr_t address;
        const char* stderrPattern;
    } cases[] = {
        // The same fault comes back each time it returns; without the reporter it would never end.
        {"returns without mending", SIGSEGV, returns, 0, 0x210, ""},
        {"ignored", SIGSEGV, SIG_IGN, 0, 0x220, ""},
        {"one-shot", SIGSEGV, tellsAndReturns, SA_RESETHAND, 0x230, "the previous handler ran"},
        {"abort", SIGABRT, tellsAndReturns, 0, 0, "the previous handler ran"},
    };
    for (const auto& c : cases) {
        const auto& row = c;
        EXPECT_EXIT(
            {
                struct sigaction previous {};
                previous.sa_handler = row.previous;
                previous.sa_flags = static_cast<int>(row.flags);
                ::sigaction(row.number, &previous, nullptr);
                startReporter();
                if (row.number == SIGABRT)
                    std::abort();
                writeTo(row.address);
            },
            ::testing::KilledBySignal(c.number), c.stderrPattern)
            << c.name;
    }

    EXPECT_EQ(kit::testing::crashReports(home).size(), std::size(cases));
    for (const auto& c : cases) {
        const std::string line = c.number == SIGABRT ? "signal: SIGABRT\n" : faultLine(c.address);
        EXPECT_EQ(countReportsWith(home, line), 1u) << c.name;
    }
}

TEST_F(FatalSignalHandlerFixture, AFaultOnAnotherThreadIsReportedWithThatThread)
{
    EXPECT_EXIT(
        {
            startReporter();
            std::thread([] { writeTo(0x330); }).join();
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    const auto found = kit::testing::crashReports(home);
    ASSERT_EQ(found.size(), 1u);
    const std::string report = TemporaryDirectory::read(found[0]);
    EXPECT_EQ(report.rfind("kind: crash\nsignal: SIGSEGV\n" + faultLine(0x330), 0), 0u) << report;
    const auto number = [&](const std::string& key) {
        const auto at = report.find("\n" + key + ": ");
        return at == std::string::npos ? -1L : std::stol(report.substr(at + key.size() + 3));
    };
    EXPECT_GT(number("thread"), 0) << report;
    EXPECT_NE(number("thread"), number("pid")) << "the worker, not the main thread: " << report;
}

// JavaScriptCore installs its SIGSEGV handler with its first VM. A WebAssembly load past the end of
// its memory faults, and that handler turns the fault into a RuntimeError; the faults are its own
// and must reach it whichever of the two was installed first. A fault elsewhere is ours to report.
TEST_F(FatalSignalHandlerFixture, JavaScriptCoreKeepsItsWebAssemblyFaultsAndTheRestAreReported)
{
    static constexpr const char* outOfBoundsLoads = R"JS(
        (function () {
            const module = new WebAssembly.Module(new Uint8Array([
                0, 97, 115, 109, 1, 0, 0, 0, 1, 6, 1, 96, 1, 127, 1, 127, 3, 2, 1, 0, 5, 3, 1, 0, 1,
                7, 8, 1, 4, 108, 111, 97, 100, 0, 0, 10, 9, 1, 7, 0, 32, 0, 40, 2, 0, 11]));
            const load = new WebAssembly.Instance(module).exports.load;
            let trapped = 0;
            for (let i = 0; i < 1000; ++i) {
                try {
                    load(70000);
                } catch (error) {
                    if (error instanceof WebAssembly.RuntimeError)
                        ++trapped;
                }
            }
            return trapped;
        })()
    )JS";
    const struct {
        const char* name;
        bool engineFirst;
        std::uintptr_t foreignAddress;
    } cases[] = {
        {"engine first", true, 0x410},
        {"reporter first", false, 0x420},
    };
    for (const auto& c : cases) {
        const bool engineFirst = c.engineFirst;
        const std::uintptr_t foreignAddress = c.foreignAddress;
        EXPECT_EXIT(
            {
                struct sigaction before {};
                struct sigaction after {};
                JSCContext* context = nullptr;
                if (engineFirst)
                    context = jsc_context_new();
                ::sigaction(SIGSEGV, nullptr, &before);
                startReporter();
                if (!engineFirst) {
                    ::sigaction(SIGSEGV, nullptr, &before);
                    context = jsc_context_new();
                }
                ::sigaction(SIGSEGV, nullptr, &after);
                // The engine must have a handler in place, or this proves nothing.
                if (engineFirst ? before.sa_handler == SIG_DFL : after.sa_sigaction == before.sa_sigaction)
                    std::_Exit(11);
                JSCValue* trapped = jsc_context_evaluate(context, outOfBoundsLoads, -1);
                if (jsc_value_to_int32(trapped) != 1000)
                    std::_Exit(12);
                writeTo(foreignAddress);
            },
            ::testing::KilledBySignal(SIGSEGV), "")
            << c.name;
    }

    EXPECT_EQ(kit::testing::crashReports(home).size(), std::size(cases)) << "the engine's faults leave no report";
    for (const auto& c : cases)
        EXPECT_EQ(countReportsWith(home, faultLine(c.foreignAddress)), 1u) << c.name;
}
