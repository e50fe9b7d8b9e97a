#include <gtest/gtest.h>

#include <algorithm>

#include "platform/script/ScriptRootView.h"
#include "tests/unit/script/ReactNativeTestBundle.h"
#include "tests/unit/script/ScriptTestSupport.h"

using namespace kit;
using kit::testing::reactNativeBundle;
using kit::testing::ScriptFixture;
using kit::testing::ScriptTestEmitter;
using kit::testing::waitUntil;

// React Native's batched-bridge protocol between real bundles on a real script thread and the modules.

namespace {

class BatchedBridgeHostFixture : public ScriptFixture {
protected:
    bool logged(log::Level level, const std::string& part) const
    {
        const auto lines = logLines(level);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    Value recorded(const std::string& what) const
    {
        const auto entries = recorder->entries(what);
        return entries.empty() ? Value("nothing recorded") : entries.front().value;
    }
};

}  // namespace

TEST_F(BatchedBridgeHostFixture, QueuedCallsReachTheirModulesWithArgumentsConstantsAndSyncAnswers)
{
    start(reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
Test.take('text', {a: 1, b: [true, null]}, 2.5, true, null);
Test.record('constants', [Test.answer, Test.name, typeof Test.take]);
Test.record('sync', Test.add(2, 3));
flushNow();
Test.record('after the flush', null);
)JS"));
    ASSERT_TRUE(waitForRecord("after the flush"));
    EXPECT_EQ(recorded("take"), Value::parse(R"(["text", {"a": 1, "b": [true, null]}, 2.5, true, null])"));
    EXPECT_EQ(recorded("constants"), Value::parse(R"([42, "测试", "function"])"));
    EXPECT_EQ(recorded("sync"), 5.0);
    const auto entries = recorder->entries();
    EXPECT_EQ(entries.front().what, "take") << "calls run in the order the script made them";
}

TEST_F(BatchedBridgeHostFixture, PromisesAndCallbacksAreAnsweredOnceThroughTheScriptsQueue)
{
    start(reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
Test.echo({deep: ['value']}).then((value) => Test.record('resolved', value));
Test.fail('no luck').catch((error) => Test.record('rejected', [error.code, error.message]));
Test.explode().catch((error) => Test.record('exploded', error.code));
let calls = 0;
Test.callBack('hello', () => Test.record('error callback', null), (text) => Test.record('success ' + ++calls, text));
)JS"));
    ASSERT_TRUE(waitForRecord("resolved"));
    ASSERT_TRUE(waitForRecord("rejected"));
    ASSERT_TRUE(waitForRecord("exploded"));
    ASSERT_TRUE(waitForRecord("success 1"));
    EXPECT_EQ(recorded("resolved"), Value::parse(R"({"deep": ["value"]})"));
    EXPECT_EQ(recorded("rejected"), Value::parse(R"(["E_TEST", "no luck"])"));
    EXPECT_EQ(recorded("exploded"), "E_NATIVE");
    EXPECT_EQ(recorded("success 1"), "hello");
    EXPECT_TRUE(logged(log::Level::warn, "callback of the script was called again"));
    EXPECT_EQ(recorder->count("success 2") + recorder->count("error callback"), 0u);
}

TEST_F(BatchedBridgeHostFixture, EventsReachTheirListenersThroughTheDeviceEventEmitter)
{
    start(reactNativeBundle(R"JS(
on('ping', (...body) => NativeModules.ScriptTestModule.record('ping', body));
on('pong', (...body) => NativeModules.ScriptTestModule.record('pong', body));
NativeModules.ScriptTestModule.record('ready', null);
)JS"));
    ASSERT_TRUE(waitForRecord("ready"));
    auto emitter = std::dynamic_pointer_cast<ScriptTestEmitter>(bridge->moduleForName("ScriptTestEmitter"));
    ASSERT_TRUE(emitter);
    emitter->sendEventWithName("ping", Value{{"n", 1}});
    emitter->sendEventWithName("pong");
    ASSERT_TRUE(waitForRecord("pong"));
    EXPECT_EQ(recorded("ping"), Value::parse(R"([{"n": 1}])"));
    EXPECT_EQ(recorded("pong"), Value::array()) << "an event without a body gives its listener no argument";
}

TEST_F(BatchedBridgeHostFixture, ALayoutModuleHearsOfEachFinishedBatchAfterItsCallsOnItsOwnQueue)
{
    start(reactNativeBundle(R"JS(
const Layout = NativeModules.TestLayout;
Layout.place(1);
flushNow();
Layout.place(2);
callable('Test', {again: () => Layout.place(3)});
)JS"));
    ASSERT_TRUE(waitForRecord("batchDidComplete"));
    bridge->callFunction("Test", "again", Value::array());
    ASSERT_TRUE(waitForRecord("batchDidComplete", 2));

    std::vector<std::string> order;
    for (const auto& entry : recorder->entries())
        order.push_back(entry.what == "place" ? "place " + toJSON(entry.value) : entry.what);
    EXPECT_EQ(order, (std::vector<std::string>{"place 1", "place 2", "batchDidComplete", "place 3", "batchDidComplete"}))
        << "a flush in the middle of the script's work is no finished batch";
    const auto entries = recorder->entries();
    EXPECT_TRUE(std::all_of(entries.begin(), entries.end(), [&](const auto& e) { return e.thread == entries[0].thread; }));
    EXPECT_NE(entries[0].thread, std::this_thread::get_id());
}

TEST_F(BatchedBridgeHostFixture, TheRootComponentRunsWithItsTagAndInitialProperties)
{
    start(reactNativeBundle(R"JS(
globalThis.runApplication = (name, parameters) => NativeModules.ScriptTestModule.record('run', [name, parameters]);
)JS"));
    auto first = ScriptRootView::create(bridge, "TALVENOR", Value{{"stationCode", "demo"}});
    auto second = ScriptRootView::create(bridge, "Other", Value::object());
    ASSERT_TRUE(waitForRecord("run", 2));
    const auto runs = recorder->entries("run");
    EXPECT_EQ(runs[0].value, Value::parse(R"(["TALVENOR", {"rootTag": 1, "initialProps": {"stationCode": "demo"}}])"));
    EXPECT_EQ(runs[1].value[1]["rootTag"], 11) << "root tags end in 1, as React Native's JavaScript expects";
}

TEST_F(BatchedBridgeHostFixture, WhatTheHostCannotServeIsSaidOnceAndNothingElseBreaks)
{
    start(reactNativeBundle(R"JS(
const missing = [NativeModules.NoSuchModule, NativeModules.NoSuchModule];
NativeModules.ScriptTestModule.record('missing', missing.map((m) => typeof m));
// Two calls no module or method answers to, ahead of the record.
const flushed = __fbBatchedBridge.flushedQueue.bind(__fbBatchedBridge);
__fbBatchedBridge.flushedQueue = () => {
  __fbBatchedBridge.flushedQueue = flushed;
  const queue = flushed();
  queue[0].unshift(999, 0); queue[1].unshift(0, 99); queue[2].unshift([], []);
  return queue;
};
)JS"));
    ASSERT_TRUE(waitForRecord("missing"));
    EXPECT_EQ(recorded("missing"), Value::parse(R"(["undefined", "undefined"])"));
    const auto warnings = logLines(log::Level::warn);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& line) { return line.find("NoSuchModule") != std::string::npos; }),
              1);
    EXPECT_TRUE(logged(log::Level::error, "method 0 of module 999, which does not exist"));
    EXPECT_TRUE(logged(log::Level::error, "method 99 of module 0, which does not exist"));
}

TEST_F(BatchedBridgeHostFixture, ABundleThatSetsUpNoBatchedBridgeFailsWithOneClearLine)
{
    start("// __fbBatchedBridge is what this bundle never sets up\nvar x = 1;\n");
    auto root = ScriptRootView::create(bridge, "TALVENOR", Value::object());
    ASSERT_TRUE(waitUntil([&] { return root->errorText().has_value(); }));
    EXPECT_NE(root->errorText()->find("not a React Native bundle"), std::string::npos);
    EXPECT_TRUE(logged(log::Level::error, "The script bundle cannot run: The script bundle is not a React Native bundle"));
}

TEST_F(BatchedBridgeHostFixture, WhatTheEnginesOwnPromisesQueueAfterACallStillReachesTheModules)
{
    // Native promises and async functions run their reactions as the call into the script returns,
    // after the queue was handed over; nothing else comes by to fetch what they queued.
    start(reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
(async () => {
  const first = await Test.echo('one');
  const second = await Promise.resolve(Test.echo(first + ' two'));
  Test.record('chained', second);
})();
)JS"));
    ASSERT_TRUE(waitForRecord("chained"));
    EXPECT_EQ(recorded("chained"), "one two");
}
