#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/SessionBus.h"
#include "tests/e2e/support/ShellCommand.h"
#include "tests/unit/support/PrivateBus.h"
#include "tests/unit/support/TemporaryDirectory.h"

// A React Native component that throws while it draws, in the real program: React Native's JavaScript
// reports the fatal error, and the app takes the launch screen down and shows the error on its root
// view rather than waiting behind the launch screen for ever.
namespace {

constexpr const char* appId = "org.talvenor.ScriptFailureTest";

class ScriptFailureProgramTest : public kit::testing::ProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(testBus.address().empty()) << "dbus-daemon did not start";
        kit::testing::useSessionBus(testBus.address());
        infoEntries = std::string("<key>CFBundleIdentifier</key><string>") + appId + "</string>";
    }
    void TearDown() override
    {
        stop();
        kit::testing::useNoSessionBus();
    }

    kit::testing::TemporaryDirectory services;
    kit::testing::PrivateBus testBus{services.path()};
};

TEST_F(ScriptFailureProgramTest, AComponentThatThrowsWhileDrawingShowsItsErrorAndTheLaunchScreenGoes)
{
    startProgram("AppRegistry.registerComponent('TALVENOR', () => () => { throw new Error('大厅画不出来'); });\n", false,
                 {"--development"});
    EXPECT_TRUE(eventually([&] { return saw("SplashScreen: launch screen hidden"); }));
    EXPECT_TRUE(eventually([&] {
        const auto tree = kit::testing::runShellCommand(std::string(TALVENOR_BINARY) + " ctl --app " + appId + " tree");
        return tree.status == 0 && tree.output.find("大厅画不出来") != std::string::npos;
    })) << "the error is on the root view";
    EXPECT_FALSE(linesWith("Script exception (fatal").empty()) << "one line says what was thrown";
}

}  // namespace
