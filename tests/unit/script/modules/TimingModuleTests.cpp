#include <gtest/gtest.h>

#include "tests/unit/script/modules/CoreModuleFixture.h"

using namespace kit;
using kit::testing::CoreModuleFixture;

// React Native's timers: the bundle's JSTimers asks Timing for timers and hears callTimers when they
// come due, on the real script thread's own GLib context.

namespace {

// JSTimers as React Native's JavaScript has it, reduced to what the module calls back.
constexpr const char* timers = R"JS(
const fired = {};
callable('JSTimers', {
  callTimers: (ids) => ids.forEach((id) => {
    fired[id] = (fired[id] || 0) + 1;
    record('fired ' + id + ' #' + fired[id], null);
  }),
  callIdleCallbacks: (frameTime) => record('idle', typeof frameTime),
});
const Timing = NativeModules.Timing;
)JS";

}  // namespace

TEST_F(CoreModuleFixture, TimersFireOnceOrRepeatUntilDeleted)
{
    run(std::string(timers) + R"JS(
Timing.createTimer(1, 0, Date.now(), false);
Timing.createTimer(2, 5, Date.now(), true);
Timing.createTimer(3, 1e9, Date.now(), false);
Timing.setSendIdleEvents(true);
callable('Test', {
  stopRepeating: () => {
    Timing.deleteTimer(2);
    Timing.deleteTimer(3);
    Timing.createTimer(4, 50, Date.now(), false);
    record('stopped after', fired[2]);
  },
  report: () => record('counts', fired),
});
)JS");
    ASSERT_TRUE(waitForRecord("fired 1 #1")) << "a zero-duration timer fires promptly";
    ASSERT_TRUE(waitForRecord("fired 2 #3")) << "a repeating timer fires again and again";
    ASSERT_TRUE(waitForRecord("idle"));
    bridge->callFunction("Test", "stopRepeating", Value::array());
    // The repeating timer would have come due about ten times while timer 4 waited.
    ASSERT_TRUE(waitForRecord("fired 4 #1"));
    bridge->callFunction("Test", "report", Value::array());
    ASSERT_TRUE(waitForRecord("counts"));
    const Value counts = recorded("counts");
    EXPECT_EQ(counts.value("1", 0), 1) << "a one-shot timer fires once";
    EXPECT_FALSE(counts.contains("3")) << "a deleted timer never fires";
    ASSERT_TRUE(waitForRecord("stopped after"));
    EXPECT_EQ(counts["2"], recorded("stopped after")) << "a deleted repeating timer fires no more";
}

TEST_F(CoreModuleFixture, TimerCallsWithoutNumbersAreRefusedWithOneLine)
{
    run(std::string(timers) + R"JS(
Timing.createTimer('soon', 10, Date.now(), false);
Timing.createTimer(5, null, Date.now(), false);
Timing.deleteTimer({});
Timing.deleteTimer(999);
Timing.createTimer(6, -20, Date.now(), false);
)JS");
    ASSERT_TRUE(waitForRecord("fired 6 #1")) << "a negative duration fires as soon as it can";
    EXPECT_TRUE(logged(log::Level::error, "Timing.createTimer: expected a number as the callback id, got \"soon\""));
    EXPECT_TRUE(logged(log::Level::error, "Timing.createTimer: expected a number as the duration, got null"));
    EXPECT_TRUE(logged(log::Level::error, "Timing.deleteTimer: expected a number as the timer id, got {}"));
    EXPECT_EQ(recorder->count("fired 5 #1"), 0u);
}
