#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Plist.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/WebProcesses.h"
#include "tests/unit/support/LoopbackHttpServer.h"

// Long runs for scripts/soak, not for every test run: they are disabled here and the script asks for
// them. Each prints its samples and the slope of each figure per 100 cycles.
namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;

int envOr(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : fallback;
}

std::string field(const std::filesystem::path& file, const std::string& name)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(name))
            return line.substr(name.size());
    return "0";
}

long pssKiB(pid_t pid)
{
    return std::atol(field("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:").c_str());
}

std::string nameOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

struct Sample {
    int cycle;
    long fds;
    long threads;
    long uiPssKiB;
    long webPssKiB;
    long webProcesses;
};

Sample sample(pid_t program, int cycle)
{
    Sample taken{cycle, 0, 0, pssKiB(program), 0, 0};
    std::error_code error;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(program) + "/fd", error))
        ++taken.fds;
    taken.threads = std::atol(field("/proc/" + std::to_string(program) + "/status", "Threads:").c_str());
    for (const pid_t pid : kit::testing::processTree(program)) {
        if (nameOf(pid).starts_with("WebKitWebProces")) {
            ++taken.webProcesses;
            taken.webPssKiB += pssKiB(pid);
        }
    }
    return taken;
}

// Least squares, per 100 cycles.
double slope(const std::vector<Sample>& samples, long Sample::*figure)
{
    double n = samples.size(), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& s : samples) {
        sx += s.cycle;
        sy += s.*figure;
        sxx += double(s.cycle) * s.cycle;
        sxy += double(s.cycle) * (s.*figure);
    }
    const double denominator = n * sxx - sx * sx;
    return denominator == 0 ? 0 : 100 * (n * sxy - sx * sy) / denominator;
}

void report(const std::vector<Sample>& samples)
{
    std::printf("| cycle | fds | threads | UI Pss MiB | web Pss MiB | web processes |\n|---|---|---|---|---|---|\n");
    for (const auto& s : samples)
        std::printf("| %d | %ld | %ld | %.1f | %.1f | %ld |\n", s.cycle, s.fds, s.threads, s.uiPssKiB / 1024.0,
                    s.webPssKiB / 1024.0, s.webProcesses);
    // The first sample is before any page: the slopes are of the cycles after it.
    const std::vector<Sample> cycling(samples.begin() + (samples.size() > 2 ? 1 : 0), samples.end());
    std::printf("\nslope per 100 cycles after the first sample: fds %+.2f, threads %+.2f, UI Pss %+.2f MiB, web Pss %+.2f MiB, web "
                "processes %+.2f\n",
                slope(cycling, &Sample::fds), slope(cycling, &Sample::threads),
                slope(cycling, &Sample::uiPssKiB) / 1024, slope(cycling, &Sample::webPssKiB) / 1024,
                slope(cycling, &Sample::webProcesses));
}

class SoakTest : public kit::testing::ProgramTest {
protected:
    std::mutex mutex;
    std::vector<Sample> samples;
    int kills = 0;

    // The bundle asks here every `every` cycles, with no page open; the answer comes after the sample
    // and, past the first, a kill of the web processes.
    kit::testing::LoopbackHttpServer server{[this](const HttpRequest& request) {
        HttpReply reply;
        reply.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Access-Control-Allow-Origin", "*"}};
        if (request.path.starts_with("/pause?cycle=")) {
            const int cycle = std::atoi(request.path.substr(13).c_str());
            std::lock_guard lock(mutex);
            samples.push_back(sample(child, cycle));
            if (cycle > 0) {
                // The next page must not start in the dying process: wait until the app has seen it go.
                const auto ended = linesWith("the shared web process ended").size();
                // One still starting is left alone: killing it aborts the app inside WebKit.
                for (const pid_t pid : kit::testing::processTree(child))
                    if (nameOf(pid).starts_with("WebKitWebProces") && kit::testing::hasLoadedOurExtension(pid))
                        kills += ::kill(pid, SIGKILL) == 0;
                // This is the server's thread, not the test's: it looks again without running the test's context.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (linesWith("the shared web process ended").size() <= ended
                       && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            reply.body = "go";
            return reply;
        }
        reply.body = "<!doctype html><title>soak</title><script>window.onload = () => {"
                     " setTimeout(() => AppInvokeModel.resetToLogin(), 0); };</script>";
        return reply;
    }};
};

TEST_F(SoakTest, DISABLED_GamePagesOpenedAndClosedWithTheWebProcessKilledEveryFiftyCycles)
{
    const int cycles = envOr("SOAK_CYCLES", 1000);
    const int every = envOr("SOAK_EVERY", 50);
    const kit::Value game = {{"blockRotation", 2},
                             {"gameName", "soak"},
                             {"gameUrl", server.url("/soak.html")},
                             {"key", ""},
                             {"webViewType", "UIWebView"}};
    startProgram(R"JS(
AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));
NativeModules.SplashScreen.hide();
(async () => {
  for (let cycle = 0; cycle <= )JS"
                 + std::to_string(cycles) + R"JS(; ++cycle) {
    if (cycle % )JS"
                 + std::to_string(every) + R"JS( === 0) await fetch(')JS" + server.url("/pause?cycle=")
                 + R"JS(' + cycle);
    if (cycle === )JS"
                 + std::to_string(cycles) + R"JS() break;
    await NativeModules.ReactNativeModule.pushGameDetailPage(')JS"
                 + game.dump() + R"JS(');
  }
  console.log('soak done');
})();
)JS",
                 false, {"--exit-after", "7200"});
    ASSERT_TRUE(eventually([&] { return consoleLinesWith("soak done") > 0; }, envOr("SOAK_SECONDS", 3600))) << [&] {
        std::string last;
        const auto lines = traced();
        for (std::size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i)
            last += kit::toJSON(lines[i]) + "\n";
        return last;
    }();
    // Each page called its objects: resetToLogin is what closes it.
    EXPECT_EQ(static_cast<int>(linesWith("登录页面--").size()), cycles);
    std::lock_guard lock(mutex);
    std::printf("\n%d cycles, %d web processes killed\n\n", cycles, kills);
    report(samples);
    EXPECT_EQ(stop(), 0);
}

// A child writes the preferences as fast as it can and is killed at a random moment, over and over:
// every time, the file reads as a dictionary holding the last value written or one before it.
TEST(SoakPreferencesTest, DISABLED_KilledDuringTenThousandWritesTheFileIsAlwaysReadable)
{
    kit::testing::TemporaryDirectory directory;
    const auto file = directory / "preferences.plist";
    const int writes = envOr("SOAK_WRITES", 10000);
    std::mt19937 random(5);
    int written = 0;
    int kills = 0;
    long lastSeen = -1;
    while (written < writes) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t writer = ::fork();
        if (writer == 0) {
            ::close(progress[0]);
            auto defaults = kit::UserDefaults::open(file);
            for (long value = defaults->integerForKey("value") + 1;; ++value) {
                defaults->setInteger("value", value);
                defaults->setObject("padding", std::string(static_cast<std::size_t>(value % 4096), 'x'));
                defaults->synchronize();
                [[maybe_unused]] auto ignored = ::write(progress[1], "w", 1);
            }
        }
        ::close(progress[1]);
        // Let it write a few times, then kill it: it is already on its way through the next write.
        const int before = 1 + static_cast<int>(random() % 40);
        char mark;
        int seen = 0;
        while (seen < before && ::read(progress[0], &mark, 1) == 1)
            ++seen;
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        while (::read(progress[0], &mark, 1) == 1)
            ++seen;
        ::close(progress[0]);
        written += seen;
        ++kills;

        auto parsed = kit::Plist::read(file);
        ASSERT_TRUE(parsed) << "after " << written << " writes: " << parsed.error();
        const long value = kit::Plist::toValue(parsed.value().get()).value("value", -1L);
        ASSERT_GE(value, lastSeen) << "after " << written << " writes";
        lastSeen = value;
    }
    std::printf("\n%d writes, %d kills, the file readable after each; last value %ld\n", written, kills, lastSeen);
}

}  // namespace
