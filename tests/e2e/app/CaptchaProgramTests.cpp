/*
 * Runs a demo captcha site inside the test, lets a bundle fetch challenges from it and open the
 * native puzzle, and solves that with key presses made on the X display. The answer comes from the
 * site object, so the picture need not be read. The bundle logs each challenge and result, and the
 * test finds its place by counting those lines. The pointer has to be over the window before the
 * first key is sent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "demo/DemoSite.h"
#include "demo/SlideCaptcha.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/X11Input.h"

// The captcha in the real program, against a captcha server of the test's own (the demo site's), with
// the keyboard as a member without a mouse uses it.
namespace {

class CaptchaProgramTest : public kit::testing::ProgramTest {
protected:
    void SetUp() override
    {
        // The site has to be started first, because its address goes into the Info entries that
        // the program reads.
        const auto started = site->start(0);
        ASSERT_TRUE(started.ok()) << started.error();
        infoEntries = "<key>TalvenorCaptchaServer</key><string>" + site->address() + "</string>";
    }

    // The challenge of the n-th check the bundle started, once its puzzle is up.
    std::string puzzleUp(size_t n)
    {
        // n counts from 1. Both log lines are counted, so for n = 2 a puzzle left from the first
        // check is not taken for the second. 10 is the length of "challenge ", which leaves the
        // bare challenge.
        std::string challenge;
        const bool up = eventually([&] {
            const auto started = linesWith("challenge ");
            if (started.size() < n || linesWith("captcha: a puzzle is up").size() < n)
                return false;
            challenge = started[n - 1].substr(started[n - 1].find("challenge ") + 10);
            return true;
        });
        // An ASSERT can't be used in a function that returns a value, so a timeout is recorded
        // here and gives an empty text, which the caller can test.
        EXPECT_TRUE(up) << "check " << n << " showed no puzzle";
        return challenge;
    }

    void pressKey(const std::string& name, bool shift = false, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            user->key(name, shift);
    }

    std::shared_ptr<DemoSite> site = DemoSite::create();
    std::unique_ptr<kit::testing::X11Input> user = kit::testing::X11Input::open();
};

}  // namespace

TEST_F(CaptchaProgramTest, AnsweredWithTheKeysTheBundleGetsTheResultAndTheServerValidatesItThenEscapeGivesTheEmptyText)
{
    ASSERT_TRUE(user) << "no XTEST on the display";
    startProgram(R"JS(
AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}, h(Text, {}, 'lobby')));
NativeModules.SplashScreen.hide();
const server = ')JS" + site->address() + R"JS(';
function check() {
  fetch(server + '/demo/gt/register-slide').then((r) => r.json()).then((registration) => {
    console.log('challenge ' + registration.challenge);
    NativeModules.ReactNativeModule.verifyView(JSON.stringify(registration));
  }, (error) => console.log('no registration: ' + error.message));
}
new NativeEventEmitter(NativeModules.NativeCallReact).addListener('verifygetmsg', (text) => {
  console.log('verifygetmsg [' + text.replace(/\s+/g, '') + ']');
  if (text) check();
});
check();
)JS",
                 true);
    const std::string challenge = puzzleUp(1);
    ASSERT_FALSE(challenge.empty());
    const auto gap = site->captcha().gapX(challenge);
    ASSERT_TRUE(gap);

    // Over the window, so the keys go to it.
    ASSERT_TRUE(eventually([&] { return user->windowOrigin("Talvenor").has_value(); }));
    const auto origin = user->windowOrigin("Talvenor");
    user->moveTo(origin->x + 20, origin->y + 100);
    // Shift with Right counts as ten points and Right alone as one. A gap at 87.4 rounds to 87,
    // which takes 8 shifted presses and 7 plain ones.
    const int points = static_cast<int>(std::lround(*gap));
    pressKey("Right", true, points / 10);
    pressKey("Right", false, points % 10);
    pressKey("Return");
    // The brace tells a result from the empty text that a closed puzzle gives, which is logged as
    // "verifygetmsg []".
    ASSERT_TRUE(eventually([&] { return !linesWith("verifygetmsg [{").empty(); })) << "no result reached the bundle";
    const std::string result = linesWith("verifygetmsg [{")[0];
    // The bundle removes white space before it logs, so the result can be searched for without
    // knowing how the JSON was spaced.
    EXPECT_NE(result.find("\"challenge\":\"" + challenge + "\""), std::string::npos) << result;
    EXPECT_NE(result.find("\"seccode\":"), std::string::npos) << result;
    EXPECT_TRUE(eventually([&] { return saw("通过业务流程"); })) << "the server did not accept the validation";
    EXPECT_TRUE(saw("session ID: ")) << "the captcha session is logged";

    // A second check, closed with Escape.
    puzzleUp(2);
    // The first result made the bundle start this second check. The empty text after Escape starts
    // no other, so the program is at rest when it is stopped.
    pressKey("Escape");
    EXPECT_TRUE(eventually([&] { return saw("verifygetmsg []"); }));
    EXPECT_EQ(stop(), 0);
}
