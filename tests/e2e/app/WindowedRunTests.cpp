#include <gtest/gtest.h>

#include <cairo.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Unique.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/X11Input.h"
#include "tests/unit/support/TemporaryDirectory.h"

// `talvenor run` in its window on the test's display: the real program with its shipped bundle and the
// embedded demo site, its data in a home of its own.
namespace {

constexpr auto tourTimeout = std::chrono::seconds(150);
// Bounds for a slow, busy machine, not expectations.
constexpr auto closingTimeout = std::chrono::seconds(60);

pid_t startRun(const kit::testing::TemporaryDirectory& home, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "run");
    return kit::testing::spawnProgram(home.path(), std::move(arguments));
}

TEST(WindowedRunTest, TheTourWritesAPictureOfTheWholeWindowForEveryStep)
{
    kit::testing::TemporaryDirectory home;
    const auto pictures = home / "tour";
    const pid_t child = startRun(home, {"--tour", pictures.string()});
    ASSERT_GT(child, 0);
    // Each step checks what it shows: a step that did not show it ends the tour with status 1.
    ASSERT_EQ(kit::testing::waitForProgram(child, tourTimeout), 0) << "the tour did not end, or a step failed";

    // Phone pictures at the screen's scale (3), the landscape one turned.
    const struct {
        const char* file;
        int width;
        int height;
    } steps[] = {
        {"01-launch.png", 1125, 2436},        {"02-lobby.png", 1125, 2436},        {"03-sign-in.png", 1125, 2436},
        {"04-account-typed.png", 1125, 2436}, {"05-password-typed.png", 1125, 2436}, {"06-signed-in.png", 1125, 2436},
        {"07-game-page.png", 1125, 2436},     {"08-floating-panel.png", 1125, 2436}, {"09-home.png", 1125, 2436},
        {"10-lottery-page.png", 1125, 2436},  {"11-lottery-home.png", 1125, 2436}, {"12-landscape.png", 2436, 1125},
        {"13-portrait.png", 1125, 2436},      {"14-captcha.png", 1125, 2436},      {"15-captcha-passed.png", 1125, 2436},
        {"16-captcha-closed.png", 1125, 2436}, {"17-unreachable-page.png", 1125, 2436},
    };
    for (const auto& step : steps) {
        const kit::Unique<cairo_surface_t, cairo_surface_destroy> picture(
            cairo_image_surface_create_from_png((pictures / step.file).c_str()));
        ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS) << step.file;
        EXPECT_EQ(cairo_image_surface_get_width(picture.get()), step.width) << step.file;
        EXPECT_EQ(cairo_image_surface_get_height(picture.get()), step.height) << step.file;
    }
}

// The orientation command in the window: the lobby's screenshot turns with it.
class OrientationCommandTest : public kit::testing::ProgramTest {};

TEST_F(OrientationCommandTest, HorizontalShowsTheLobbyInLandscapeAndVerticalBringsPortraitBack)
{
    static const struct {
        const char* commands;
        int lastDevice;
        int width;
        int height;
    } cases[] = {
        {"['horizontal']", 3, 2436, 1125},
        {"['horizontal', 'vertical']", 2, 1125, 2436},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(trace());
        const auto picture = home / "lobby.png";
        startProgram(std::string(R"JS(
AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}, h(Text, {}, 'lobby')));
NativeModules.SplashScreen.hide();
for (const orientation of )JS") + c.commands + R"JS() NativeModules.ReactNativeModule.changeOritentation(orientation);
)JS",
                     true, {"--screenshot", picture.string()});
        // The lock is set in the same turn of the main loop as the last device write; the stop comes after.
        ASSERT_TRUE(eventually([&] {
            for (const auto& entry : traced())
                if (entry.value("type", "") == "orientation" && entry.value("device", -1) == c.lastDevice)
                    return true;
            return false;
        })) << c.commands;
        ASSERT_EQ(stop(), 0) << c.commands;
        const kit::Unique<cairo_surface_t, cairo_surface_destroy> shot(cairo_image_surface_create_from_png(picture.c_str()));
        ASSERT_EQ(cairo_surface_status(shot.get()), CAIRO_STATUS_SUCCESS) << c.commands;
        EXPECT_EQ(cairo_image_surface_get_width(shot.get()), c.width) << c.commands;
        EXPECT_EQ(cairo_image_surface_get_height(shot.get()), c.height) << c.commands;
    }
}

TEST(WindowedRunTest, ClosingTheWindowQuitsTheApp)
{
    kit::testing::TemporaryDirectory home;
    const pid_t child = startRun(home, {"--exit-after", "60"});
    ASSERT_GT(child, 0);
    auto user = kit::testing::X11Input::open();
    ASSERT_TRUE(user);
    const auto deadline = std::chrono::steady_clock::now() + closingTimeout;
    while (!user->windowOrigin("Talvenor") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(user->close("Talvenor")) << "the window never appeared";
    EXPECT_EQ(kit::testing::waitForProgram(child, closingTimeout), 0);
}

}  // namespace
