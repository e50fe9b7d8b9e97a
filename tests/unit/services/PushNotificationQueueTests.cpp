/*
 * Queues notification payloads from one or many threads and takes them all out with a single
 * drain. The tests fix the order that drain gives, the refusal of payloads that are not
 * dictionaries, and that no payload is lost when threads append at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/services/PushNotificationQueue.h"
#include "tests/unit/support/LogLines.h"

using kit::PushNotificationQueue;
using kit::Value;

TEST(PushNotificationQueue, DrainGivesFrontInsertsFirstThenAppendsInOrderAndEmptiesTheQueue)
{
    PushNotificationQueue queue;
    queue.append({{"id", "a"}});
    queue.append({{"id", "b"}});
    queue.insertAtFront({{"id", "launch"}});
    // Each insert goes ahead of the one before, so "tapped" comes out before "launch", and both
    // before the appended "a" and "b".
    queue.insertAtFront({{"id", "tapped"}});

    const std::vector<Value> expected = {{{"id", "tapped"}}, {{"id", "launch"}}, {{"id", "a"}}, {{"id", "b"}}};
    EXPECT_EQ(queue.drain(), expected);
    EXPECT_EQ(queue.count(), 0u);
    EXPECT_TRUE(queue.drain().empty());
}

TEST(PushNotificationQueue, OnlyDictionariesAreQueuedEachRefusalLoggedOnce)
{
    PushNotificationQueue queue;
    kit::testing::LogLines log;
    for (const Value& payload : {Value("text"), Value(3), Value(nullptr), Value::array({1, 2})})
        queue.insertAtFront(payload);
    queue.append(Value(false));
    EXPECT_EQ(queue.count(), 0u);
    // Four refusals from insertAtFront and one from append make five warnings.
    EXPECT_EQ(log.count(kit::log::Level::warn), 5u);
}

TEST(PushNotificationQueue, PayloadsFromManyThreadsAreAllKept)
{
    PushNotificationQueue queue;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is copied because the loop changes it while the thread runs; the queue can be
        // shared by reference because the threads are joined before it goes away.
        threads.emplace_back([&queue, t] {
            for (int i = 0; i < 250; ++i)
                queue.append({{"thread", t}, {"i", i}});
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 4 threads times 250 payloads; an append lost to a race would make this smaller.
    EXPECT_EQ(queue.drain().size(), 1000u);
}
