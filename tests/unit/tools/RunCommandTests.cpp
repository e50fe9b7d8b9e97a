#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Unique.h"
#include "platform/foundation/Value.h"
#include "tests/unit/script/ReactNativeTestBundle.h"
#include "tests/unit/support/TemporaryDirectory.h"

// The real program, started as a user starts it, with its own home in a temporary directory.
namespace {

struct Outcome {
    // Stays apart from real exit codes, which run from 0 to 255.
    int status = -1;
    std::string errors;
};

class RunCommandTest : public ::testing::Test {
protected:
    // `environment` goes before the program's own variables, as `env` takes them.
    Outcome run(const std::string& arguments, const std::string& environment = "")
    {
        const auto errors = home / "stderr.txt";
        // The shell splits this line and nothing in it is quoted: `arguments` can carry several
        // options, and paths must hold no spaces.
        const std::string command = "env " + environment + " XDG_DATA_HOME=" + (home / "data").string()
            + " XDG_CACHE_HOME=" + (home / "cache").string() + " XDG_CONFIG_HOME=" + (home / "config").string() + " "
            + TALVENOR_BINARY + " run " + arguments + " >/dev/null 2>" + errors.string();
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not an exit code: on Linux an exit with 2 arrives as
        // 0x200, from which WEXITSTATUS takes the 2. Anything but a normal exit becomes -1, which
        // no test here expects.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, kit::testing::TemporaryDirectory::read(errors)};
    }

    // The pixel at a point of the screenshot (scale 3 on the notched phone), as 0xRRGGBB.
    static unsigned pixelAt(const std::filesystem::path& png, int x, int y)
    {
        kit::Unique<cairo_surface_t, cairo_surface_destroy> image(cairo_image_surface_create_from_png(png.c_str()));
        // Cairo returns a surface in an error state rather than null. The value returned here
        // cannot be a pixel, as those are masked to 24 bits, and it fails the colour checks below.
        if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
            return 0xFFFFFFFF;
        const unsigned char* data = cairo_image_surface_get_data(image.get());
        const int stride = cairo_image_surface_get_stride(image.get());
        // Points become pixels by the factor 3, and rows are found by stride because they may be
        // padded. Point (30, 60) is row 180, column 90, so byte 180 * stride + 360.
        const auto pixel = *reinterpret_cast<const uint32_t*>(data + y * 3 * stride + x * 3 * 4);
        // Drops the top byte, which holds alpha or nothing, so that opaque and alpha-less images
        // compare alike.
        return pixel & 0xFFFFFF;
    }

    kit::testing::TemporaryDirectory home;
};

bool isReddish(unsigned rgb)
{
    // Allows for shades: 0xC0392B passes with 192, 57 and 43, while white fails on its green.
    return ((rgb >> 16) & 0xFF) > 150 && ((rgb >> 8) & 0xFF) < 100 && (rgb & 0xFF) < 100;
}

}  // namespace

TEST_F(RunCommandTest, TheShippedBundleHasDrawnTheLobbyWhenTheSplashIsGone)
{
    const auto shot = home / "lobby.png";
    const Outcome result = run("--headless --exit-when-ready --screenshot " + shot.string());
    EXPECT_EQ(result.status, 0) << result.errors;
    ASSERT_TRUE(std::filesystem::exists(shot));
    // The lobby's dark blue header (below the status bar's room), not the launch picture.
    const unsigned header = pixelAt(shot, 30, 60);
    // Together the two bounds ask for blue: white fails the first and black the second, while
    // 0x0A1E78 passes with red 10 and blue 120.
    EXPECT_LT((header >> 16) & 0xFF, 60u) << std::hex << header;
    EXPECT_GT(header & 0xFF, 100u) << std::hex << header;
}

TEST_F(RunCommandTest, ABundleThatThrowsStillHidesTheSplashAndShowsTheError)
{
    const auto bundle = home / "throws.js";
    // The throw is at the top level, so the script ends before registering a component.
    kit::testing::TemporaryDirectory::write(bundle, "const x = 1;\nthrow new Error('lobby failed to start');\n");
    const auto shot = home / "error.png";
    const Outcome result = run("--bundle " + bundle.string() + " --exit-after 1 --screenshot " + shot.string());
    // A script error is shown on screen and is not a failure of the run, so the status is still 0.
    EXPECT_EQ(result.status, 0) << result.errors;
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_TRUE(isReddish(pixelAt(shot, 20, 100))) << std::hex << pixelAt(shot, 20, 100);
}

TEST_F(RunCommandTest, AMissingStationKeyStopsStartUpNamingTheFileAndTheKey)
{
    const auto info = home / "Info.plist";
    // Well formed, but without the domainOwn key that the error must name.
    kit::testing::TemporaryDirectory::write(info, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>stationCode</key><string>demo</string>
<key>CFBundleShortVersionString</key><string>0.1.0</string></dict></plist>
)");
    const Outcome result = run("--info " + info.string() + " --exit-after 5");
    // Differs from the 2 of a bad option, so a caller can tell a bad file from a bad command line.
    EXPECT_EQ(result.status, 78);
    EXPECT_NE(result.errors.find("domainOwn"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find(info.string()), std::string::npos) << result.errors;

    EXPECT_EQ(run("--no-such-option").status, 2);
}

TEST_F(RunCommandTest, ABadOptionIsNamedAndEndsWithStatus2)
{
    const std::pair<std::string, std::string> cases[] = {
        {"--frob", "unknown option '--frob'"},
        {"--headless --frob value", "unknown option '--frob'"},
        {"--bundle", "--bundle needs a value"},
        {"--exit-after soon", "--exit-after takes seconds, not \"soon\""},
        {"--inspector 0", "--inspector takes a port from 1 to 65535, not \"0\""},
        {"--development --dev-server ftp://127.0.0.1:8081", "--dev-server: \"ftp://127.0.0.1:8081\" is not an http or https"},
        {"--development --dev-server http://192.0.2.1:8081", "--dev-server: the dev server must be on this machine"},
    };
    for (const auto& [arguments, problem] : cases) {
        SCOPED_TRACE(arguments);
        const Outcome result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.errors.find(problem), std::string::npos) << result.errors;
    }
}

TEST_F(RunCommandTest, WithoutADisplayTheRunSaysSoInOneLine)
{
    // Nor a session bus, which GLib then looks for through X11 and complains about the display again.
    const std::string nothing = "-u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS";
    // The headless run needs no display and succeeds; the tour is refused. Both must mention the
    // display exactly once.
    const std::pair<std::string, int> cases[] = {
        {"--headless --exit-when-ready", 0},
        {"--tour " + (home / "tour").string(), 2},
    };
    for (const auto& [arguments, status] : cases) {
        SCOPED_TRACE(arguments);
        const Outcome result = run(arguments, nothing);
        EXPECT_EQ(result.status, status);
        std::istringstream lines(result.errors);
        int mentions = 0;
        // Counts lines, not words: a line holding both spellings adds 1. A second complaint from a
        // library would make the total 2.
        for (std::string line; std::getline(lines, line);)
            mentions += line.find("display") != std::string::npos || line.find("DISPLAY") != std::string::npos;
        EXPECT_EQ(mentions, 1) << result.errors;
    }
}

TEST_F(RunCommandTest, LogLinesReachStderrWithTheirLevelAndTheirTextInAnyLocale)
{
    // Stderr is a file here, as under a WebDriver or in a container, and the locale is C, as in most
    // containers.
    const auto bundle = home / "logs.js";
    // The splash goes once the bundle has loaded and drawn, so the run stops after both lines.
    kit::testing::TemporaryDirectory::write(bundle, kit::testing::harnessBundle(R"JS(
console.log('开奖了');
AppRegistry.registerComponent('TALVENOR', () => () => {
  setTimeout(() => NativeModules.SplashScreen.hide(), 0);
  return h(Text, null, 'lobby');
});
)JS"));
    const Outcome result = run("--headless --exit-when-ready --bundle " + bundle.string(), "LC_ALL=C LANG=");
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find(" info Script bundle loaded from " + bundle.string()), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find(" info [script] 开奖了"), std::string::npos) << result.errors;
}

TEST_F(RunCommandTest, TheTraceHasOneJsonObjectPerLineForWhatTheAppDid)
{
    const auto bundle = home / "busy.js";
    // The splash goes last, so the run stops after everything the bundle did.
    kit::testing::TemporaryDirectory::write(bundle, kit::testing::harnessBundle(R"JS(
const C = NativeModules.ReactNativeModule;
AppRegistry.registerComponent('TALVENOR', () => () => {
  setTimeout(() => {
    console.log('lobby drawn');
    C.iOSToast('你好');
    C.changeOritentation('horizontal');
    C.addSplashImage();
    NativeModules.SplashScreen.hide();
  }, 0);
  return h(Text, null, 'lobby');
});
)JS"));
    const auto traceFile = home / "trace.jsonl";
    const Outcome result = run("--exit-when-ready --bundle " + bundle.string() + " --trace " + traceFile.string());
    ASSERT_EQ(result.status, 0) << result.errors;

    std::vector<kit::Value> lines;
    std::istringstream text(kit::testing::TemporaryDirectory::read(traceFile));
    for (std::string line; std::getline(text, line);) {
        auto parsed = kit::parseJSON(line);
        ASSERT_TRUE(parsed.ok()) << line;
        ASSERT_TRUE(parsed.value()["t"].is_number()) << line;
        lines.push_back(parsed.value());
    }
    const auto has = [&](const kit::Value& wanted) {
        for (const auto& line : lines) {
            bool all = true;
            for (const auto& [key, value] : wanted.items())
                all = all && line.contains(key) && line[key] == value;
            if (all)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has({{"type", "splash"}, {"shown", true}}));
    EXPECT_TRUE(has({{"type", "splash"}, {"shown", false}}));
    EXPECT_TRUE(has({{"type", "console"}, {"text", "lobby drawn"}}));
    EXPECT_TRUE(has({{"type", "toast"}, {"text", "你好"}}));
    EXPECT_TRUE(has({{"type", "orientation"}, {"device", 3}}));
    EXPECT_TRUE(has({{"type", "notification"}, {"name", "Notification_ADD_SPLASH_SCREEN"}}));
    EXPECT_TRUE(has({{"type", "log"}}));
}
