#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/unit/script/ReactNativeTestBundle.h"
#include "tests/unit/script/ScriptTestSupport.h"

using namespace kit;
using kit::testing::reactNativeBundle;
using kit::testing::ScriptFixture;
using kit::testing::ScriptTestEmitter;
using kit::testing::waitUntil;

// Bundles speaking React Native's batched-bridge protocol on a real script thread and the real GLib
// main loop.

namespace {

class ScriptBridgeFixture : public ScriptFixture {
protected:
    // Looks the module up on the current bridge at each call, so it still works after a test
    // replaces the bridge. The cast gives null if the module found is of another type.
    std::shared_ptr<ScriptTestEmitter> emitter() const
    {
        return std::dynamic_pointer_cast<ScriptTestEmitter>(bridge->moduleForName("ScriptTestEmitter"));
    }
    // One single line has to hold all the parts, in any order; parts spread over two lines do not
    // count.
    bool logged(log::Level level, const std::vector<std::string>& parts) const
    {
        const auto lines = logLines(level);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return std::all_of(parts.begin(), parts.end(),
                               [&](const std::string& part) { return line.find(part) != std::string::npos; });
        });
    }
};

// Keeps order and duplicates, so a test can compare the whole sequence of records and not just
// their counts.
std::vector<std::string> whats(const std::vector<kit::testing::ScriptRecorder::Entry>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.what);
    return names;
}

}  // namespace

TEST_F(ScriptBridgeFixture, CommandsRunOnTheModuleQueueInCallOrderWithTheirArguments)
{
    start(reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
new NativeEventEmitter(NativeModules.ScriptTestEmitter).addListener('ping', () => {
  console.log('calling from the script thread');
  Test.take('text', { a: 1, b: [true, null] }, 2.5, true, null);
  Test.take('short');
  Test.take('long', 1, 2, 3, 4, 5, 6);
  Test.record('last', undefined);
});
Test.record('ready', null);
)JS"));
    ASSERT_TRUE(waitForRecord("ready"));
    emitter()->sendEventWithName("ping");
    ASSERT_TRUE(waitForRecord("last"));

    const auto entries = recorder->entries();
    EXPECT_EQ(whats(entries), (std::vector<std::string>{"startObserving", "ready", "take", "take", "take", "last"}));
    EXPECT_EQ(entries[2].value, Value::parse(R"(["text", {"a": 1, "b": [true, null]}, 2.5, true, null])"));
    EXPECT_EQ(entries[3].value, Value::parse(R"(["short", null, null, null, null])")) << "missing arguments are null";
    EXPECT_EQ(entries[4].value, Value::parse(R"(["long", 1, 2, 3, 4])"));
    EXPECT_TRUE(logged(log::Level::warn, {"ScriptTestModule.take", "7 arguments"}));
    EXPECT_TRUE(entries[5].value.is_null());

    const auto moduleQueue = entries.front().thread;
    for (const auto& entry : entries)
        EXPECT_EQ(entry.thread, moduleQueue) << entry.what << " ran on another thread";
    EXPECT_NE(moduleQueue, std::this_thread::get_id()) << "never the main thread";
    EXPECT_NE(scriptThread(), std::thread::id());
    EXPECT_NE(moduleQueue, scriptThread()) << "never the script thread";
}

TEST_F(ScriptBridgeFixture, AMainThreadModulesCommandsRunThereInOrderAndItsSynchronousMethodIsRefused)
{
    start(reactNativeBundle(R"JS(
const Main = NativeModules.TestMain;
Main.mark(1);
const answer = Main.ask();
Main.mark(2);
NativeModules.ScriptTestModule.record('answer', answer === undefined ? null : answer);
)JS"));
    ASSERT_TRUE(waitForRecord("mark", 2));
    ASSERT_TRUE(waitForRecord("answer"));
    const auto marks = recorder->entries("mark");
    EXPECT_EQ(marks[0].value, 1);
    EXPECT_EQ(marks[1].value, 2);
    for (const auto& mark : marks)
        EXPECT_EQ(mark.thread, std::this_thread::get_id()) << "on the main thread";
    EXPECT_TRUE(recorder->entries("answer").front().value.is_null());
    EXPECT_EQ(recorder->count("asked"), 0u) << "the script never waits for the main thread";
    EXPECT_TRUE(logged(log::Level::error, {"TestMain.ask", "main thread"}));
}

TEST_F(ScriptBridgeFixture, APromiseSettlesOnceAndItsOutcomeReachesTheBundle)
{
    start(reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
// What a promise's reaction calls waits in the script's queue until a flush.
const outcome = (name) => [(value) => { Test.record(name, value); flushNow(); },
  (error) => { Test.record(name + ' rejected', [error.code, error.message]); flushNow(); }];
Test.echo({ n: 41 }).then(...outcome('echo'));
Test.fail('nope').then(...outcome('fail'));
Test.ignore().then(...outcome('ignore'));
Test.explode().then(...outcome('explode'));
Test.record('kinds', [typeof Test.record('x', 0), Test.echo(0) instanceof Promise]);
)JS"));
    ASSERT_TRUE(waitUntil([&] {
        return recorder->count("echo") && recorder->count("fail rejected") && recorder->count("ignore rejected")
            && recorder->count("explode rejected");
    })) << toJSON(Value(whats(recorder->entries())));

    // Settlements arrive in the order the module queue made them, so a second answer to echo would
    // have been recorded before the later commands' outcomes.
    const auto echoes = recorder->entries("echo");
    ASSERT_EQ(echoes.size(), 1u) << "a second resolve is ignored";
    EXPECT_EQ(echoes[0].value, Value::parse(R"({"n": 41})"));
    EXPECT_EQ(recorder->count("echo rejected"), 0u) << "a later reject is ignored";
    EXPECT_TRUE(logged(log::Level::debug, {"ScriptTestModule.echo", "resolve", "ignored"}));
    EXPECT_TRUE(logged(log::Level::debug, {"ScriptTestModule.echo", "reject", "ignored"}));

    EXPECT_EQ(recorder->entries("fail rejected")[0].value, Value::parse(R"(["E_TEST", "nope"])"));
    // Nobody answered: rejected when the module let go, rather than left waiting forever.
    EXPECT_EQ(recorder->entries("ignore rejected")[0].value[0], "E_NO_ANSWER");
    EXPECT_EQ(recorder->entries("explode rejected")[0].value, Value::parse(R"(["E_NATIVE", "the test module exploded"])"));
    EXPECT_TRUE(logged(log::Level::error, {"ScriptTestModule.explode", "the test module exploded"}));
    EXPECT_EQ(recorder->entries("kinds")[0].value, Value::parse(R"(["undefined", true])"));
}

TEST_F(ScriptBridgeFixture, EventsFromTheMainThreadAndAnotherThreadArriveInOrderWithOrWithoutBody)
{
    start(reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
const emitter = new NativeEventEmitter(NativeModules.ScriptTestEmitter);
const seen = [];
emitter.addListener('ping', (...args) => seen.push(args.length === 0 ? 'no body' : args[0]));
emitter.addListener('pong', () => Test.record('seen', seen));
Test.record('ready', null);
)JS"));
    ASSERT_TRUE(waitForRecord("ready"));
    ASSERT_EQ(recorder->count("startObserving"), 1u);
    EXPECT_NE(recorder->entries("startObserving")[0].thread, std::this_thread::get_id());

    auto events = emitter();
    Value expected = Value::array();
    for (int i = 0; i < 50; ++i) {
        events->sendEventWithName("ping", Value{{"i", i}});
        expected.push_back({{"i", i}});
    }
    events->sendEventWithName("ping");
    expected.push_back("no body");
    std::thread other([&] {
        for (int i = 50; i < 100; ++i)
            events->sendEventWithName("ping", i);
        events->sendEventWithName("ping", "text");
        events->sendEventWithName("ping", Value());
    });
    other.join();
    for (int i = 50; i < 100; ++i)
        expected.push_back(i);
    expected.push_back("text");
    expected.push_back(nullptr);
    events->sendEventWithName("unheard-of", Value::object());
    events->sendEventWithName("pong");

    ASSERT_TRUE(waitForRecord("seen"));
    EXPECT_EQ(recorder->entries("seen")[0].value, expected);
    EXPECT_TRUE(logged(log::Level::error, {"unheard-of", "not a supported event"}));
}

TEST_F(ScriptBridgeFixture, NoEventIsLostWhenTwoThreadsSendAtOnce)
{
    start(reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
const next = { a: 0, b: 0 };
let inOrder = true;
new NativeEventEmitter(NativeModules.ScriptTestEmitter).addListener('ping', (body) => {
  if (body.n !== next[body.from]) inOrder = false;
  next[body.from]++;
  if (next.a + next.b === 20000) Test.record('done', { next, inOrder });
});
Test.record('ready', null);
)JS"));
    ASSERT_TRUE(waitForRecord("ready"));
    auto events = emitter();
    auto send = [&](const char* from) {
        for (int n = 0; n < 10000; ++n)
            events->sendEventWithName("ping", Value{{"from", from}, {"n", n}});
    };
    std::thread a(send, "a");
    std::thread b(send, "b");
    a.join();
    b.join();
    ASSERT_TRUE(waitForRecord("done"));
    EXPECT_EQ(recorder->entries("done")[0].value, Value::parse(R"({"next": {"a": 10000, "b": 10000}, "inOrder": true})"));
}

TEST_F(ScriptBridgeFixture, ARemovedListenerHearsNothingAndTheLastRemovalStopsObserving)
{
    start(reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
const emitter = new NativeEventEmitter(NativeModules.ScriptTestEmitter);
let heard = 0;
const ping = emitter.addListener('ping', () => { heard++; ping.remove(); ping.remove(); });
const pong = emitter.addListener('pong', () => { Test.record('pong', heard); pong.remove(); });
Test.record('ready', emitter.listenerCount('ping'));
)JS"));
    ASSERT_TRUE(waitForRecord("ready"));
    auto events = emitter();
    EXPECT_EQ(events->listenerCount(), 2);
    for (const char* name : {"ping", "ping", "pong", "pong"})
        events->sendEventWithName(name);

    ASSERT_TRUE(waitForRecord("stopObserving"));
    EXPECT_EQ(whats(recorder->entries()), (std::vector<std::string>{"startObserving", "ready", "pong", "stopObserving"}));
    EXPECT_EQ(recorder->entries("pong")[0].value, 1);
    EXPECT_EQ(events->listenerCount(), 0) << "a second remove() takes nothing more away";
}

TEST_F(ScriptBridgeFixture, AnExceptionInAListenerOrACallableIsLoggedWithFileAndLineAndTheRuntimeGoesOn)
{
    start(reactNativeBundle(R"JS(const Test = NativeModules.ScriptTestModule;
const emitter = new NativeEventEmitter(NativeModules.ScriptTestEmitter);
emitter.addListener('ping', () => {
  throw new Error('listener broke');
});
callable('JSTimers', {callTimers: () => { null.boom(); }});
emitter.addListener('pong', () => Test.record('pong', null));
Test.record('ready', null);
)JS"));
    ASSERT_TRUE(waitForRecord("ready"));
    emitter()->sendEventWithName("ping");
    bridge->callFunction("JSTimers", "callTimers", Value::array({Value::array({1})}));
    emitter()->sendEventWithName("pong");
    ASSERT_TRUE(waitForRecord("pong"));
    // The stand-in's own lines come first; the test's script starts after them.
    const auto line = [](unsigned n) { return ":" + std::to_string(n + kit::testing::reactNativeBundleLines()); };
    const std::string file = (directory / "index.js").string();
    EXPECT_TRUE(logged(log::Level::error, {"callFunctionReturnFlushedQueue", "listener broke", file + line(4)}));
    EXPECT_TRUE(logged(log::Level::error, {"callFunctionReturnFlushedQueue", "TypeError", file + line(6)}));
}

TEST_F(ScriptBridgeFixture, BridgesStopCleanlyWhileTheirBundlesAreBusy)
{
    for (int round = 0; round < 4; ++round) {
        recorder = kit::testing::ScriptRecorder::startFresh();
        start(reactNativeBundle(R"JS(
const Test = NativeModules.ScriptTestModule;
let n = 0;
callable('JSTimers', {callTimers: () => Test.record('tick', n++), callIdleCallbacks: () => {}});
NativeModules.Timing.createTimer(1, 1, Date.now(), true);
new NativeEventEmitter(NativeModules.ScriptTestEmitter).addListener('ping', (i) => Test.echo(i).then(() => {
  Test.record('echo', i);
  flushNow();
}));
)JS"));
        ASSERT_TRUE(waitForRecord("tick")) << "round " << round;
        for (int i = 0; i < 100; ++i)
            emitter()->sendEventWithName("ping", i);
        bridge.reset();
    }
}
