/*
 * Tests whom NotificationCenter calls, in what order and on which thread. Observers are chosen by
 * name and, if one was given, by the sender's address; handlers run inside post itself, so the
 * tests can compare results right after it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

using kit::Notification;
using kit::NotificationCenter;

TEST(NotificationCenter, DeliversToObserversOfTheNameInSubscriptionOrderWithTheSenderFilter)
{
    auto center = NotificationCenter::create();
    // Both hold 0, so only their addresses tell them apart; a comparison by value would deliver
    // the stranger's post to the sender's observer.
    const int sender = 0;
    const int stranger = 0;
    std::vector<std::string> heard;
    center->addObserver("nativeCallReact", nullptr, [&](const Notification& n) { heard.push_back("any:" + n.userInfo["k"].get<std::string>()); });
    center->addObserver("nativeCallReact", &sender, [&](const Notification&) { heard.push_back("sender"); });
    center->addObserver("other", nullptr, [&](const Notification&) { heard.push_back("other"); });

    center->post("nativeCallReact", &sender, {{"k", "v"}});
    center->post("nativeCallReact", &stranger, {{"k", "w"}});
    EXPECT_EQ(heard, (std::vector<std::string>{"any:v", "sender", "any:w"}));
}

TEST(NotificationCenter, ObserverRemovedInsideAHandlerIsNotCalledAgainNotEvenByThatPost)
{
    auto center = NotificationCenter::create();
    std::vector<std::string> heard;
    // Declared first because the handler below captures it by reference; its real value is set
    // before anything is posted.
    NotificationCenter::ObserverToken second = 0;
    const auto first = center->addObserver("n", nullptr, [&](const Notification&) {
        heard.push_back("first");
        center->removeObserver(second);
    });
    second = center->addObserver("n", nullptr, [&](const Notification&) { heard.push_back("second"); });
    center->addObserver("n", nullptr, [&](const Notification&) { heard.push_back("third"); });

    // The first post runs "first", which removes the second observer before its turn, and then
    // "third". With the first observer gone too, the next post reaches only "third".
    center->post("n");
    center->removeObserver(first);
    center->post("n");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "third", "third"}));
}

TEST(NotificationCenter, HandlersRunOnThePostingThreadAndSurviveConcurrentUse)
{
    auto center = NotificationCenter::create();
    std::atomic<int> calls = 0;
    std::atomic<bool> wrongThread = false;
    std::vector<std::thread> threads;
    // Four threads with 200 posts each make 800 calls.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            const auto self = std::this_thread::get_id();
            for (int i = 0; i < 200; ++i) {
                // The address of the thread's own variable serves as sender, so an observer hears
                // only its own thread's post. Without that filter, overlapping posts would raise
                // the count above 800 and run handlers on other threads.
                const auto token = center->addObserver("n", &self, [&, self](const Notification&) {
                    wrongThread = wrongThread || std::this_thread::get_id() != self;
                    ++calls;
                });
                center->post("n", &self);
                center->removeObserver(token);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(calls.load(), 800);
    EXPECT_FALSE(wrongThread.load());
}
