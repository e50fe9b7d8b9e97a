#include <gtest/gtest.h>

#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/services/PushNotificationQueue.h"

using kit::PushNotificationQueue;
using kit::Value;

TEST(PushNotificationQueue, DrainGivesFrontInsertsFirstThenAppendsInOrderAndEmptiesTheQueue)
{
    PushNotificationQueue queue;
    queue.append({{"id", "a"}});
    queue.append({{"id", "b"}});
    queue.insertAtFront({{"id", "launch"}});
    queue.insertAtFront({{"id", "tapped"}});

    const std::vector<Value> expected = {{{"id", "tapped"}}, {{"id", "launch"}}, {{"id", "a"}}, {{"id", "b"}}};
    EXPECT_EQ(queue.drain(), expected);
    EXPECT_EQ(queue.count(), 0u);
    EXPECT_TRUE(queue.drain().empty());
}

TEST(PushNotificationQueue, OnlyDictionariesAreQueuedEachRefusalLoggedOnce)
{
    PushNotificationQueue queue;
    int warnings = 0;
    kit::log::setTap([&](kit::log::Level level, std::string_view) { warnings += level == kit::log::Level::warn; });
    for (const Value& payload : {Value("text"), Value(3), Value(nullptr), Value::array({1, 2})})
        queue.insertAtFront(payload);
    queue.append(Value(false));
    kit::log::setTap({});
    EXPECT_EQ(queue.count(), 0u);
    EXPECT_EQ(warnings, 5);
}

TEST(PushNotificationQueue, PayloadsFromManyThreadsAreAllKept)
{
    PushNotificationQueue queue;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&queue, t] {
            for (int i = 0; i < 250; ++i)
                queue.append({{"thread", t}, {"i", i}});
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(queue.drain().size(), 1000u);
}
