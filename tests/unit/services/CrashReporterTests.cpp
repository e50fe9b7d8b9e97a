/*
 * Exercises the crash reporter by making processes die or stall and reading the report files that
 * remain. Fatal cases run in death-test children, while the parent looks for their reports in its
 * data home afterwards. Reported exceptions and main thread stalls are tested in the test process
 * itself, where an observer tells the test about each report. The reporter is one per process and
 * refuses a second start, so the fixture stops it after every test.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/InfoDictionary.h"
#include "platform/services/CrashReporter.h"
#include "tests/unit/services/CrashReporterTesting.h"
#include "tests/unit/services/ScopedDataHome.h"

using kit::CrashReporter;
using kit::CrashReporterConfiguration;
using kit::testing::ScopedDataHome;
using kit::testing::TemporaryDirectory;

namespace {

constexpr const char* appId = kit::testing::crashReporterAppId;

// As the app's delegate does: reports the exception, then describes it.
struct AttachingDelegate final : kit::CrashReporterDelegate {
    std::string attachmentForException(const std::string& name, const std::string& reason) override
    {
        // This calls back into the reporter while it is already busy with an exception. The tests
        // below expect the inner call to end without recursion and without a report of its own.
        CrashReporter::reportException(name, reason);
        return "exceptionInfo:\nname:" + name + "\nreason:" + reason;
    }
};

bool startsWith(const std::filesystem::path& file, const std::string& prefix)
{
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    return file.filename().string().rfind(prefix, 0) == 0;
}

int backtraceLines(const std::string& report)
{
    // A report without a backtrace section makes substr throw, which fails the test instead of
    // counting zero frames.
    std::istringstream lines(report.substr(report.find("backtrace:\n")));
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find("[0x") != std::string::npos;
    return count;
}

class CrashReporterFixture : public ::testing::Test {
protected:
    // In this style the child starts the test program again instead of going on from a bare fork,
    // so it does not inherit locks held by threads that the fork left behind.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override
    {
        // Observers refer to local variables of a test body, so none may stay set for the next
        // test.
        CrashReporter::setReportObserver({});
        CrashReporter::stop();
    }

    // Set as a fixture member so that the variable is in the environment before a test starts its
    // first child.
    kit::testing::SanitizerLeavesFaultsAlone faultsToUs;
    ScopedDataHome home;
};

}  // namespace

TEST(CrashReporterAppId, ComesFromTheInfoPlistAsTenLowercaseHexDigits)
{
    TemporaryDirectory directory;
    // The refused entries are, in order, upper case digits, nine digits, a letter outside the hex
    // range, an integer and a missing key.
    const struct {
        const char* entry;
        bool accepted;
    } cases[] = {
        {"<key>CrashReporterAppId</key><string>0a1b2c3d4e</string>", true},
        {"<key>CrashReporterAppId</key><string>0A1B2C3D4E</string>", false},
        {"<key>CrashReporterAppId</key><string>0a1b2c3d4</string>", false},
        {"<key>CrashReporterAppId</key><string>0a1b2c3d4g</string>", false},
        {"<key>CrashReporterAppId</key><integer>12345678</integer>", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto file = directory / "Info.plist";
        TemporaryDirectory::write(file, std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>") + c.entry
                                            + "</dict></plist>");
        auto info = kit::InfoDictionary::load(file);
        // The file has to load in every case, so that a refusal can only come from appIdFromInfo.
        ASSERT_TRUE(info) << info.error();
        auto id = CrashReporter::appIdFromInfo(info.value());
        EXPECT_EQ(id.ok(), c.accepted) << c.entry;
        if (id) {
            EXPECT_EQ(id.value(), "0a1b2c3d4e");
        }
    }
}

TEST_F(CrashReporterFixture, StartRefusesAMalformedAppIdAndASecondStart)
{
    // A refused start must leave the reporter stopped; otherwise the valid start below would be
    // turned down as a second one.
    EXPECT_FALSE(CrashReporter::start("not-an-id", {}));
    EXPECT_FALSE(CrashReporter::isStarted());
    EXPECT_TRUE(CrashReporter::start(appId, {}));
    EXPECT_FALSE(CrashReporter::start(appId, {}));
    EXPECT_TRUE(CrashReporter::isStarted());
}

TEST_F(CrashReporterFixture, AFatalSignalLeavesOneCrashReportWithItsNameAndABacktrace)
{
    // The first two reasons end in a newline and so pin the whole line. The others are raised
    // without a faulting address of the test's choosing, so only the beginning of their line is
    // checked.
    const struct {
        int number;
        const char* name;
        const char* reason;
    } cases[] = {
        {SIGABRT, "SIGABRT", "reason: Aborted\n"},
        {SIGSEGV, "SIGSEGV", "reason: Segmentation fault at 0x8\n"},
        {SIGBUS, "SIGBUS", "reason: Bus error"},
        {SIGFPE, "SIGFPE", "reason: Floating-point exception"},
        {SIGILL, "SIGILL", "reason: Illegal instruction"},
    };
    // A death-test child runs the test again up to its own statement, so the children all die
    // before anything is checked.
    for (const auto& c : cases) {
        const int number = c.number;
        EXPECT_EXIT(
            {
                CrashReporter::start(appId, kit::testing::crashReporterConfiguration());
                if (number == SIGABRT) {
                    std::abort();
                } else if (number == SIGSEGV) {
                    // The volatile address keeps the compiler from knowing the target of the write
                    // and dropping it or turning it into something else. Its value 8 is the "0x8"
                    // in the expected reason.
                    volatile std::uintptr_t address = 8;
                    *reinterpret_cast<volatile int*>(address) = 1;
                } else {
                    ::raise(number);
                }
            },
            ::testing::KilledBySignal(number), "")
            << c.name;
    }

    const auto found = kit::testing::crashReports(home);
    ASSERT_EQ(found.size(), std::size(cases)) << "one report per death";
    for (const auto& c : cases) {
        const std::string signalLine = std::string("signal: ") + c.name + "\n";
        // The files come in no fixed order, so a report is found by its signal line and not by its
        // position. Counting the matches shows that no signal was reported twice while another was
        // missed.
        int matching = 0;
        for (const auto& file : found) {
            const std::string report = TemporaryDirectory::read(file);
            if (report.find(signalLine) == std::string::npos)
                continue;
            ++matching;
            EXPECT_TRUE(startsWith(file, "crash-")) << file;
            // The position must be 0: the report begins with its kind, followed directly by the
            // signal.
            EXPECT_EQ(report.rfind("kind: crash\n" + signalLine, 0), 0u) << report;
            EXPECT_NE(report.find(c.reason), std::string::npos) << report;
            EXPECT_NE(report.find("appId: 0a1b2c3d4e\nappVersion: 9.9.9\nchannel: release\nlogLevel: 2\n"),
                      std::string::npos)
                << report;
            EXPECT_GE(backtraceLines(report), 3) << report;
        }
        EXPECT_EQ(matching, 1) << c.name;
    }
}

TEST_F(CrashReporterFixture, AnUncaughtExceptionLeavesOneTerminateReportWithWhatAndTheAttachment)
{
    EXPECT_EXIT(
        {
            auto delegate = std::make_shared<AttachingDelegate>();
            CrashReporter::start(appId, kit::testing::crashReporterConfiguration(delegate));
            try {
                throw std::runtime_error("odds feed went away");
            } catch (...) {
                // Called inside the handler, so the exception is still current and the reporter
                // can read its type and text from there.
                std::terminate();
            }
        },
        ::testing::KilledBySignal(SIGABRT), "");

    const auto found = kit::testing::crashReports(home);
    ASSERT_EQ(found.size(), 1u) << "neither the abort nor the delegate's own report adds a second";
    EXPECT_TRUE(startsWith(found[0], "terminate-")) << found[0];
    const std::string report = TemporaryDirectory::read(found[0]);
    EXPECT_NE(report.find("name: std::runtime_error\nreason: odds feed went away\n"), std::string::npos) << report;
    EXPECT_NE(report.find("attachment:\nexceptionInfo:\nname:std::runtime_error\nreason:odds feed went away\n"),
              std::string::npos)
        << report;
    EXPECT_GE(backtraceLines(report), 1) << report;
}

TEST_F(CrashReporterFixture, ReportExceptionWritesAnExceptionReportAtOnce)
{
    // Before start the call fails and must leave no file behind.
    EXPECT_FALSE(CrashReporter::reportException("NSRangeException", "before start"));
    EXPECT_TRUE(kit::testing::crashReports(home).empty());

    auto delegate = std::make_shared<AttachingDelegate>();
    auto configuration = kit::testing::crashReporterConfiguration(delegate);
    configuration.unexpectedTerminationDetection = false;
    ASSERT_TRUE(CrashReporter::start(appId, configuration));
    std::vector<std::string> observed;
    CrashReporter::setReportObserver(
        [&](const std::filesystem::path&, const std::string& kind) { observed.push_back(kind); });

    auto written = CrashReporter::reportException("NSRangeException", "index 5 beyond bounds\n[0 .. 2]");
    ASSERT_TRUE(written) << written.error();
    // The returned path has to be the only report there, although the delegate reports the same
    // exception again while its attachment is made.
    EXPECT_EQ(kit::testing::crashReports(home), std::vector<std::filesystem::path>{written.value()});
    EXPECT_TRUE(startsWith(written.value(), "exception-"));
    // The observer has already run when reportException returns, so no waiting is needed.
    EXPECT_EQ(observed, std::vector<std::string>{"exception"});
    const std::string report = TemporaryDirectory::read(written.value());
    // Fields stay on one line; the attachment goes as the delegate wrote it.
    const std::string fields = "kind: exception\nname: NSRangeException\nreason: index 5 beyond bounds\\n[0 .. 2]\n";
    const std::string attachment =
        "attachment:\nexceptionInfo:\nname:NSRangeException\nreason:index 5 beyond bounds\n[0 .. 2]\n";
    EXPECT_EQ(report.rfind(fields, 0), 0u) << report;
    EXPECT_NE(report.find(attachment), std::string::npos) << report;
}

TEST_F(CrashReporterFixture, AMainThreadStalledPastTheThresholdLeavesABlockReport)
{
    CrashReporterConfiguration configuration;
    configuration.blockMonitorEnabled = true;
    // The limit is in seconds; 0.3 appears in the report as "0.300".
    configuration.blockMonitorTimeout = 0.3;
    configuration.version = "9.9.9";
    std::mutex mutex;
    std::condition_variable reported;
    std::filesystem::path blockReport;
    CrashReporter::setReportObserver([&](const std::filesystem::path& report, const std::string& kind) {
        // The observer runs on another thread while this one waits, so the path is shared under
        // the mutex.
        std::lock_guard lock(mutex);
        if (kind == "block" && blockReport.empty())
            blockReport = report;
        reported.notify_all();
    });
    ASSERT_TRUE(CrashReporter::start(appId, configuration));

    // The main thread does not go back to its loop until the watchdog has reported it; the wait's
    // limit only keeps a broken monitor from hanging the run.
    {
        std::unique_lock lock(mutex);
        // The condition is tested before the first wait, so a report that arrives earlier is not
        // missed.
        reported.wait_for(lock, std::chrono::seconds(10), [&] { return !blockReport.empty(); });
    }
    // Stopping first keeps the monitor from adding another report before the files are counted.
    CrashReporter::stop();

    ASSERT_FALSE(blockReport.empty());
    const std::string report = TemporaryDirectory::read(blockReport);
    EXPECT_EQ(report.rfind("kind: block\nduration: ", 0), 0u) << report;
    // The 10 skips "duration: ", eight letters, a colon and a space; stod then reads up to the
    // first character that is not part of the number.
    const double duration = std::stod(report.substr(report.find("duration: ") + 10));
    EXPECT_GE(duration, 0.3) << report;
    EXPECT_NE(report.find("threshold: 0.300\n"), std::string::npos) << report;
    EXPECT_EQ(kit::testing::crashReports(home).size(), 1u);
}
