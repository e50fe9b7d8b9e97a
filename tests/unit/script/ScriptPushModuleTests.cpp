#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/foundation/NotificationCenter.h"
#include "platform/script/ScriptPushModule.h"
#include "platform/services/PushNotificationQueue.h"
#include "platform/services/push/PushNotificationNames.h"
#include "tests/unit/script/ReactNativeTestBundle.h"
#include "tests/unit/script/ScriptTestSupport.h"

using namespace kit;
using kit::testing::reactNativeBundle;
using kit::testing::ScriptFixture;
using kit::testing::ScriptTestEmitter;
using kit::testing::waitUntil;

// NativeModules.TalvenorPush on real bridges, fed through the default notification centre.

namespace {

class ScriptPushModuleFixture : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // The queue is shared by the whole process, so entries left by another test would
        // otherwise turn up in this one.
        PushNotificationQueue::shared().drain();
    }
    void TearDown() override
    {
        PushNotificationQueue::shared().drain();
        ScriptFixture::TearDown();
    }

    // A bundle that records every push event as "<prefix><event>", then "<prefix>ready".
    static std::string listeningBundle(const std::string& prefix = "")
    {
        return reactNativeBundle("const Test = NativeModules.ScriptTestModule;\n"
               "const push = new NativeEventEmitter(NativeModules.TalvenorPush);\n"
               "for (const name of ['remoteNotificationArrived', 'remoteNotificationOpened', 'localNotification', "
               "'customMessage'])\n"
               "  push.addListener(name, (...body) => Test.record('"
            + prefix + "' + name, body.length === 1 ? body[0] : ['bodies', body]));\n"
                       "Test.record('"
            + prefix + "ready', null);\n");
    }
    bool logged(log::Level level, const std::string& part) const
    {
        const auto lines = logLines(level);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
};

void post(const char* name, const Value& userInfo)
{
    NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
}

}  // namespace

TEST_F(ScriptPushModuleFixture, EachPushNotificationReachesTheBundleAsItsEventWithThePayloadUnchanged)
{
    start(listeningBundle());
    ASSERT_TRUE(waitForRecord("ready"));

    // Not payloads: posted first, so that they would have arrived before the real ones.
    post(PushCustomMessageNotification, "just text");
    post(PushRemoteNotificationArrivedNotification, Value());

    const struct {
        const char* notification;
        const char* event;
        Value payload;
    } cases[] = {
        {PushRemoteNotificationArrivedNotification, "remoteNotificationArrived",
         Value::parse(R"({"aps": {"alert": {"title": "开奖了", "body": "3 8 15"}, "badge": 2}, "id": 7})")},
        {PushRemoteNotificationOpenedNotification, "remoteNotificationOpened",
         Value::parse(R"({"aps": {"alert": "open me"}, "url": "https://m.example.test/lottery?id=1&x=%20"})")},
        {PushLocalNotificationNotification, "localNotification",
         Value::parse(R"({"identifier": "draw-reminder", "userInfo": {"n": 1.5, "on": true, "none": null}})")},
        {PushCustomMessageNotification, "customMessage", Value::object()},
    };
    // Every other one from another thread: posts may come from anywhere, and still arrive in order.
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The thread is joined at once, so cases 1 and 3 are posted elsewhere yet the overall
        // order stays that of the table.
        if (i % 2)
            std::thread([&] { post(cases[i].notification, cases[i].payload); }).join();
        else
            post(cases[i].notification, cases[i].payload);
    }

    // The extra one is the 'ready' record, so five entries are expected.
    ASSERT_TRUE(waitUntil([&] { return recorder->entries().size() >= 1 + std::size(cases); }));
    const auto entries = recorder->entries();
    ASSERT_EQ(entries.size(), 1 + std::size(cases)) << "only dictionaries are payloads";
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Skips 'ready' at index 0. Had the two non-payloads come through, they would sit at 1 and
        // 2 and fail here.
        EXPECT_EQ(entries[1 + i].what, cases[i].event);
        EXPECT_EQ(entries[1 + i].value, cases[i].payload) << cases[i].event;
    }
    EXPECT_TRUE(logged(log::Level::warn, std::string(PushCustomMessageNotification) + " carries a string"));
    EXPECT_TRUE(logged(log::Level::warn, std::string(PushRemoteNotificationArrivedNotification) + " carries a null"));
}

TEST_F(ScriptPushModuleFixture, APostBeforeTheBundleListensIsDroppedAndLaterOnesArrive)
{
    start(reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
new NativeEventEmitter(NativeModules.ScriptTestEmitter).addListener('ping', () => {
  new NativeEventEmitter(NativeModules.TalvenorPush).addListener('customMessage', (body) => Test.record('customMessage', body));
  Test.record('listening', null);
});
Test.record('ready', null);
)JS"));
    ASSERT_TRUE(waitForRecord("ready"));
    auto push = std::dynamic_pointer_cast<ScriptPushModule>(bridge->moduleForName("TalvenorPush"));
    ASSERT_TRUE(push);
    EXPECT_EQ(push->listenerCount(), 0);
    post(PushCustomMessageNotification, {{"n", "early"}});
    EXPECT_TRUE(logged(log::Level::debug, "no script listener for \"customMessage\""));

    std::dynamic_pointer_cast<ScriptTestEmitter>(bridge->moduleForName("ScriptTestEmitter"))->sendEventWithName("ping");
    ASSERT_TRUE(waitForRecord("listening"));
    post(PushCustomMessageNotification, {{"n", "late"}});
    ASSERT_TRUE(waitForRecord("customMessage"));
    const auto seen = recorder->entries("customMessage");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].value, Value({{"n", "late"}}));
}

TEST_F(ScriptPushModuleFixture, TakePendingNotificationsResolvesFrontFirstAndEmptiesTheQueue)
{
    auto& queue = PushNotificationQueue::shared();
    queue.append({{"n", 2}});
    queue.append({{"n", 3}});
    queue.insertAtFront({{"n", 1}, {"aps", {{"alert", "launched the app"}}}});
    start(reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
const push = NativeModules.TalvenorPush;
// What a promise's reaction calls waits in the script's queue until a flush.
push.takePendingNotifications().then((first) => {
  push.takePendingNotifications().then((second) => { Test.record('taken', [first, second]); flushNow(); });
  flushNow();
}, (error) => { Test.record('rejected', error.message); flushNow(); });
)JS"));
    ASSERT_TRUE(waitForRecord("taken")) << recorder->entries().size();
    EXPECT_EQ(recorder->entries("taken")[0].value,
              Value::parse(R"([[{"n": 1, "aps": {"alert": "launched the app"}}, {"n": 2}, {"n": 3}], []])"));
    EXPECT_EQ(queue.count(), 0u);
}

TEST_F(ScriptPushModuleFixture, AfterAReloadOnlyTheNewBridgeHearsAPost)
{
    start(listeningBundle("old "));
    ASSERT_TRUE(waitForRecord("old ready"));
    // Held weakly so that the test itself does not keep the module alive; expiry then means that
    // the last owner let go.
    const std::weak_ptr<ScriptModule> oldModule = bridge->moduleForName("TalvenorPush");
    ASSERT_FALSE(oldModule.expired());

    // The old bridge goes while another thread keeps posting.
    std::atomic<bool> posting{true};
    // Runs until told to stop, or for 20000 posts at most, so posts can fall before, during and
    // after the bridge's destruction.
    std::thread poster([&] {
        for (int i = 0; posting && i < 20000; ++i)
            post(PushRemoteNotificationArrivedNotification, {{"during", "reload"}});
    });
    bridge.reset();
    // Polls instead of checking once, which allows the release to lag a little behind reset().
    ASSERT_TRUE(waitUntil([&] { return oldModule.expired(); })) << "the old bridge's module is released";
    posting = false;
    // The poster must be finished before the new bundle listens, or its posts would reach that
    // bundle too and the count of one below would not hold.
    poster.join();

    start(listeningBundle("new "));
    ASSERT_TRUE(waitForRecord("new ready"));
    const Value payload = {{"aps", {{"alert", "after the reload"}}}};
    post(PushRemoteNotificationArrivedNotification, payload);
    // Serves as an end marker: events arrive in the order posted, so once this one is recorded the
    // remote notification has been handled as well.
    post(PushCustomMessageNotification, {{"last", true}});
    ASSERT_TRUE(waitForRecord("new customMessage"));

    const auto arrived = recorder->entries("new remoteNotificationArrived");
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].value, payload);
    // The old bundle may have recorded some posts before its bridge went, or none, so their number
    // is left open and only the payload is checked. One with the later payload would mean that the
    // old bridge still heard it.
    for (const auto& entry : recorder->entries("old remoteNotificationArrived"))
        EXPECT_EQ(entry.value, Value({{"during", "reload"}})) << "the old bundle hears nothing after its bridge went";
    EXPECT_EQ(recorder->count("old customMessage"), 0u);
}
