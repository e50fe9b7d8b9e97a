/*
 * Pins down the order, thread and shutdown behaviour of the serial and global queues. Serial queue
 * tests use sync or destruction as the point after which results may be read, while the global
 * queue test reports back through the main queue. The test for finishing runs in a child process
 * and answers through its exit code.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/GlobalQueue.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/SerialQueue.h"
#include "tests/unit/support/WaitUntil.h"

TEST(SerialQueue, RunsTasksInOrderOffTheCallingThreadAndSyncWaits)
{
    kit::SerialQueue queue("test.serial");
    // Needs no lock: the tasks append one after another on the queue, and the test reads only
    // after sync has returned.
    std::vector<int> order;
    for (int i = 0; i < 100; ++i)
        queue.async([&order, i] { order.push_back(i); });
    bool onQueue = false;
    // Queued behind the 100 tasks, so its return means they have run.
    queue.sync([&] { onQueue = queue.isCurrent(); });
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncFromItsOwnThreadRunsInline)
{
    kit::SerialQueue queue("test.serial");
    bool inner = false;
    // Waiting for a turn here would deadlock, since the outer block holds the queue until the
    // inner one ends.
    queue.sync([&] { queue.sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST(SerialQueue, DestructionRunsWhatWasQueued)
{
    // Declared outside the block so that it outlives the queue, whose destructor still runs tasks
    // that use it.
    std::atomic<int> ran = 0;
    {
        kit::SerialQueue queue("test.serial");
        for (int i = 0; i < 10; ++i)
            queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 10);
}

TEST(GlobalQueue, RunsWorkOffTheMainThread)
{
    // Plain integers are enough because both are changed only in main queue tasks.
    int finished = 0;
    int offMain = 0;
    for (int i = 0; i < 8; ++i)
        kit::GlobalQueue::async([&] {
            // Asked here, on the worker; inside the nested task the answer would be about the main
            // thread.
            const bool background = !kit::MainQueue::isMainThread();
            kit::MainQueue::async([&, background] {
                ++finished;
                offMain += background;
            });
        });
    EXPECT_TRUE(kit::testing::waitUntil([&] { return finished == 8; }));
    EXPECT_EQ(offMain, 8);
}

TEST(GlobalQueue, FinishingRunsWhatIsQueuedAndLaterWorkRunsOnTheCaller)
{
    // Finishing is for good, so it happens in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> ran{0};
            for (int i = 0; i < 20; ++i)
                kit::GlobalQueue::async([&] {
                    // Makes it likelier that work is still pending when finish is called.
                    std::this_thread::yield();
                    ++ran;
                });
            kit::GlobalQueue::finish();
            const bool allRan = ran == 20;
            bool onCaller = false;
            kit::GlobalQueue::async([&] { onCaller = kit::MainQueue::isMainThread(); });
            std::exit(allRan && onCaller ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
