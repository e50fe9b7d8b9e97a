/*
 * Follows push notifications from the app delegate to the notifications that the script module
 * listens for. ModulePosts records those posts, while the shared queue, the service's counter of
 * handled remote notifications and the log show the side effects. The queue and the counter
 * outlive a single test, so the fixture clears them. The later tests cover the order of the queue,
 * the effect of registering twice, and which script arguments lead to a registration.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/ReactNativeModule.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/PushNotificationQueue.h"
#include "platform/services/push/PushNotificationNames.h"
#include "platform/services/push/PushService.h"
#include "platform/testing/ManualMainLoop.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/TestApp.h"

namespace {

// Every post the push script module would hear, in order, as (name, payload).
class ModulePosts {
public:
    // The observers hold this object's address, so it must not be copied or moved while they are
    // registered.
    ModulePosts()
    {
        for (const char* name : {kit::PushRemoteNotificationArrivedNotification, kit::PushRemoteNotificationOpenedNotification,
                                 kit::PushLocalNotificationNotification, kit::PushCustomMessageNotification})
            tokens_.push_back(kit::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const kit::Notification& n) { posts.emplace_back(n.name, n.userInfo); }));
    }
    // Removing the observers here keeps a later post from writing into a list that no longer
    // exists, which matters because the tests create one recorder after another.
    ~ModulePosts()
    {
        for (auto token : tokens_)
            kit::NotificationCenter::defaultCenter().removeObserver(token);
    }
    std::vector<std::pair<std::string, kit::Value>> posts;

private:
    std::vector<kit::NotificationCenter::ObserverToken> tokens_;
};

class AppDelegatePushTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        TestApp::freshWindow();
        // Both singletons may hold leftovers of an earlier test in the same process, which would
        // upset the counts below.
        kit::PushService::shared().reset();
        kit::PushNotificationQueue::shared().drain();
    }
    void TearDown() override
    {
        kit::PushNotificationQueue::shared().drain();
        kit::Application::shared().setDelegate({});
        kit::testing::ManualMainLoop::uninstall();
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    // Member initialisers run before SetUp, so the delegate already exists when the main loop is
    // installed and the window is made.
    std::shared_ptr<AppDelegate> app = TestApp::delegate();
    kit::testing::LogLines log;
};

}  // namespace

TEST_F(AppDelegatePushTest, RemoteAndLocalNotificationsInFrontAndOpenedReachTheModuleAsThePathsSay)
{
    const kit::Value payload = {{"aps", {{"alert", "开奖了"}}}, {"draw", 42}};
    // Both remote rows count as handled, but just the opened one is also queued. The local rows do
    // neither, and they share one notification name whether shown in front or opened.
    const struct {
        const char* name;
        bool remote;
        bool opened;
        const char* posted;
        size_t queued;
        std::uint64_t handled;
        const char* logged;
    } cases[] = {
        {"remote in front", true, false, kit::PushRemoteNotificationArrivedNotification, 0, 1, "iOS 10 APNS 前台收到消息"},
        {"remote opened", true, true, kit::PushRemoteNotificationOpenedNotification, 1, 1, "iOS 10 APNS 消息事件回调"},
        {"local in front", false, false, kit::PushLocalNotificationNotification, 0, 0, "iOS 10 本地通知 前台收到消息"},
        {"local opened", false, true, kit::PushLocalNotificationNotification, 0, 0, "iOS 10 本地通知 消息事件回调"},
    };
    for (const auto& c : cases) {
        // Without the reset the counter would run on, and the second row would find 2 where it
        // expects 1.
        kit::PushService::shared().reset();
        ModulePosts heard;
        log.take();
        const kit::PushNotification notification{"n", "T", "B", payload, c.remote};
        // -1 stands for no answer yet, so a completion that passes 0 can be told from one that was
        // not called.
        long presented = -1;
        bool completed = false;
        if (c.opened)
            app->didReceiveNotificationResponse(notification, [&] { completed = true; });
        else
            app->willPresentNotification(notification, [&](long options) { presented = options; completed = true; });
        // The main loop is not run in between, so the completion has to be called before the
        // delegate's method returns.
        ASSERT_TRUE(completed) << c.name;
        if (!c.opened) {
            EXPECT_EQ(presented, kit::PushPresentationOptionAlert) << "alert only: " << c.name;
        }
        ASSERT_EQ(heard.posts.size(), 1u) << c.name;
        EXPECT_EQ(heard.posts[0], (std::pair<std::string, kit::Value>{c.posted, payload})) << c.name;
        // Draining both reads and empties the queue, so the entry left by "remote opened" is not
        // counted again in the next row.
        const auto queued = kit::PushNotificationQueue::shared().drain();
        EXPECT_EQ(queued.size(), c.queued) << c.name;
        EXPECT_EQ(kit::PushService::shared().handledRemoteNotifications(), c.handled) << c.name;
        EXPECT_TRUE(log.any(c.logged)) << c.name;
    }
}

TEST_F(AppDelegatePushTest, AnOpenedNotificationGoesToTheFrontOfThePendingQueue)
{
    kit::PushNotificationQueue::shared().append({{"older", 1}});
    // "older" is already waiting when "newer" is opened, and the drain must return newer first.
    // Adding it at the end would give the opposite order.
    app->didReceiveNotificationResponse({"", "", "", {{"newer", 2}}, true}, [] {});
    EXPECT_EQ(kit::PushNotificationQueue::shared().drain(), (std::vector<kit::Value>{{{"newer", 2}}, {{"older", 1}}}));
}

TEST_F(AppDelegatePushTest, EachRegistrationHearsCustomMessagesAgainSoTwoPostEachTwice)
{
    const kit::Value message = {{"type", "balance"}};
    ModulePosts heard;
    app->registerJPushWithAppKey("demo-key");
    kit::NotificationCenter::defaultCenter().post(kit::PushServiceDidReceiveMessageNotification, nullptr, message);
    EXPECT_EQ(heard.posts.size(), 1u);
    // A second registration adds to the first instead of replacing it. The first message gives 1
    // post and the second gives 2, which makes 3 in all.
    app->registerJPushWithAppKey("demo-key");
    kit::NotificationCenter::defaultCenter().post(kit::PushServiceDidReceiveMessageNotification, nullptr, message);
    ASSERT_EQ(heard.posts.size(), 3u);
    for (const auto& post : heard.posts)
        EXPECT_EQ(post, (std::pair<std::string, kit::Value>{kit::PushCustomMessageNotification, message}));
    EXPECT_TRUE(log.any("JPush appKey: demo-key"));
    EXPECT_TRUE(log.any("not on a session bus")) << "without a bus, registration says it is unavailable";
}

TEST_F(AppDelegatePushTest, JPushAppKeyRegistersOnlyWithADataDictionaryHoldingAnAppKeyText)
{
    // Each refused argument breaks one step of the path: no dictionary, no data entry, data that
    // is a text, another key inside data, and an app key that is a number.
    auto module = ReactNativeModule::create();
    const struct {
        kit::Value argument;
        bool registers;
    } cases[] = {
        {kit::Value::parse(R"({"data": {"appkey": "k-1"}})"), true},
        {"k-1", false},
        {kit::Value::parse(R"({"appkey": "k-1"})"), false},
        {kit::Value::parse(R"({"data": "k-1"})"), false},
        {kit::Value::parse(R"({"data": {"key": "k-1"}})"), false},
        {kit::Value::parse(R"({"data": {"appkey": 7}})"), false},
    };
    for (const auto& c : cases) {
        // The log is emptied for each case; otherwise the registration from the first one would
        // still be found in the others.
        log.take();
        module->JPushAppKey(c.argument);
        // Work that the module puts on the main loop has to finish first, or a missing log line
        // would prove nothing.
        loop->runUntilIdle();
        EXPECT_EQ(log.any("JPush appKey: k-1"), c.registers) << c.argument;
        // This is a different text from the one above: "JPushAppKey: " logs the call itself and is
        // expected even when nothing is registered.
        EXPECT_TRUE(log.any("JPushAppKey: ")) << "the argument is logged: " << c.argument;
    }
}
