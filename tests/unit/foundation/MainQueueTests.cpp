/*
 * Tests MainQueue twice over: on the real GLib loop, where threads and short real delays matter,
 * and on ManualMainLoop, where time moves only when a test advances it. Tests with a worker thread
 * keep the main thread inside runUntil until the worker reports back through async, and only then
 * join it.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/MainQueue.h"
#include "platform/testing/ManualMainLoop.h"

using kit::MainQueue;
using kit::testing::ManualMainLoop;

// The real GLib loop: what crosses threads. These tests call MainQueue::runUntil itself, with bounds
// and fixed runs of their own, rather than the tests' waitUntil: runUntil is part of what they test.
TEST(MainQueueOnGLib, SyncFromAnotherThreadWaitsUntilTheWorkRanOnTheMainThread)
{
    bool ranOnMain = false;
    bool seenAfterReturn = false;
    bool returned = false;
    std::thread worker([&] {
        MainQueue::sync([&] { ranOnMain = MainQueue::isMainThread(); });
        // Read on the worker as soon as sync returns, so an early return would show as false. The
        // value then goes to the main thread as a copy.
        const bool seen = ranOnMain;
        MainQueue::async([&, seen] {
            seenAfterReturn = seen;
            returned = true;
        });
    });
    // Must come before the join: the worker's sync needs this thread to serve the queue, and
    // joining first would leave each waiting for the other.
    EXPECT_TRUE(MainQueue::runUntil([&] { return returned; }, 5));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(seenAfterReturn);
}

TEST(MainQueueOnGLib, SyncOnTheMainThreadRunsInlineInsteadOfDeadlocking)
{
    bool ran = false;
    MainQueue::sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(MainQueueOnGLib, AsyncTasksRunInPostingOrderAlsoAcrossANestedLoop)
{
    std::vector<int> order;
    // Pushes 1, then the inner loop runs the two later tasks until three entries are there, and
    // only then 4 follows. If a nested loop could not take queued tasks, the inner wait would time
    // out and 4 would come before 2.
    MainQueue::async([&] {
        order.push_back(1);
        // Waits inside a task for a task posted after it.
        MainQueue::runUntil([&] { return order.size() == 3; }, 5);
        order.push_back(4);
    });
    MainQueue::async([&] { order.push_back(2); });
    MainQueue::async([&] { order.push_back(3); });
    EXPECT_TRUE(MainQueue::runUntil([&] { return order.size() == 4; }, 5));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MainQueueOnGLib, RunUntilDoneServesTheMainQueueWhileItsWorkWaitsForIt)
{
    bool ranOnMain = false;
    // The work needs the main queue to finish, so a runUntilDone that merely blocked this thread
    // would never return.
    MainQueue::runUntilDone([&] { MainQueue::sync([&] { ranOnMain = MainQueue::isMainThread(); }); });
    EXPECT_TRUE(ranOnMain);
}

TEST(MainQueueOnGLib, RunUntilGivesUpAfterItsTimeOut)
{
    const double start = MainQueue::now();
    EXPECT_FALSE(MainQueue::runUntil([] { return false; }, 0.05));
    EXPECT_GE(MainQueue::now() - start, 0.05);
}

TEST(MainQueueOnGLib, CancelledTimerNeverFiresAndRepeatingTimerRepeats)
{
    bool cancelledFired = false;
    auto cancelled = MainQueue::after(0.01, [&] { cancelledFired = true; });
    cancelled.cancel();
    int ticks = 0;
    // Declared apart from its assignment so that the callback can refer to it and cancel it from
    // inside its own tick.
    kit::Timer repeating;
    repeating = MainQueue::every(0.005, [&] {
        if (++ticks == 3)
            repeating.cancel();
    });
    EXPECT_TRUE(MainQueue::runUntil([&] { return ticks == 3; }, 5));
    // Waits out six more intervals of 0.005, also well past the cancelled timer's 0.01, so that a
    // stray firing would show. The condition never holds, hence the ignored result.
    MainQueue::runUntil([] { return false; }, 0.03);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(cancelledFired);
    EXPECT_FALSE(repeating.isValid());
}

// Installs a manual loop before each test and uninstalls it afterwards, so the clock starts afresh
// and later tests get the real loop back.
class MainQueueOnManualClock : public ::testing::Test {
protected:
    void SetUp() override { loop = ManualMainLoop::install(); }
    void TearDown() override { ManualMainLoop::uninstall(); }
    std::shared_ptr<ManualMainLoop> loop;
};

TEST_F(MainQueueOnManualClock, TimersFireInDueOrderOnlyWhenTheClockAdvances)
{
    std::string fired;
    // Set out of order on purpose. The returned timers are dropped, which does not cancel them.
    MainQueue::after(0.3, [&] { fired += "c"; });
    MainQueue::after(0.1, [&] { fired += "a"; });
    MainQueue::after(0.2, [&] {
        fired += "b";
        MainQueue::async([&] { fired += "+"; });
    });
    auto cancelled = MainQueue::after(0.15, [&] { fired += "x"; });
    cancelled.cancel();

    loop->runUntilIdle();
    EXPECT_EQ(fired, "");
    // Passes 0.1 and 0.2 but not 0.3. The task that the second timer posts runs within the same
    // advance, hence "ab+".
    loop->advance(0.25);
    EXPECT_EQ(fired, "ab+");
    EXPECT_DOUBLE_EQ(MainQueue::now(), 0.25);
    loop->advance(1);
    EXPECT_EQ(fired, "ab+c");
    EXPECT_EQ(loop->pendingTimers(), 0u);
}

TEST_F(MainQueueOnManualClock, RepeatingTimerFiresOncePerIntervalUntilCancelled)
{
    int ticks = 0;
    auto timer = MainQueue::every(0.1, [&] { ++ticks; });
    // One large step still fires for each interval it covers: at 0.1, 0.2 and 0.3, three ticks.
    loop->advance(0.35);
    EXPECT_EQ(ticks, 3);
    timer.cancel();
    loop->advance(1);
    EXPECT_EQ(ticks, 3);
}

TEST_F(MainQueueOnManualClock, SyncFromAnotherThreadIsServedByRunUntil)
{
    bool returned = false;
    int value = 0;
    std::thread worker([&] {
        MainQueue::sync([&] { value = 42; });
        const int seen = value;
        MainQueue::async([&, seen] { returned = seen == 42; });
    });
    EXPECT_TRUE(MainQueue::runUntil([&] { return returned; }, 5));
    worker.join();
}
