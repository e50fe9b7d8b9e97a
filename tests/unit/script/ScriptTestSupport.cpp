#include "tests/unit/script/ScriptTestSupport.h"

#include <stdexcept>

#include "platform/script/ScriptModule.h"
#include "platform/script/ScriptModuleRegistry.h"

namespace kit::testing {
namespace {

std::mutex currentMutex;
// Callers must hold currentMutex, as the reference returned is used both to read the shared
// pointer and to replace it.
std::shared_ptr<ScriptRecorder>& currentRecorder()
{
    static auto recorder = std::make_shared<ScriptRecorder>();
    return recorder;
}

// NativeModules.ScriptTestModule: records the commands the test bundles call.
class ScriptTestModule : public ScriptModule {
public:
    static std::shared_ptr<ScriptTestModule> create() { return std::shared_ptr<ScriptTestModule>(new ScriptTestModule); }

private:
    ScriptTestModule()
        : recorder_(ScriptRecorder::current())
    {
        exportMethod({"", "record:(NSString *)what value:(id)value", false}, [this](const ScriptCall& call) {
            recorder_->add(call.argument(0).is_string() ? call.argument(0).get<std::string>() : "?", call.argument(1));
        });
        exportMethod({"", "take:(NSString *)text dictionary:(NSDictionary *)dictionary number:(double)number "
                          "flag:(BOOL)flag nothing:(id)nothing",
                      false},
                     [this](const ScriptCall& call) { recorder_->add("take", call.arguments); });
        // Answers three times; only the first answer may count.
        exportMethod({"", "echo:(id)value resolve:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                     [](const ScriptCall& call) {
                         call.resolve(call.argument(0));
                         call.resolve("again");
                         call.reject("E_LATE", "too late");
                     });
        exportMethod({"", "fail:(NSString *)message resolve:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                     [](const ScriptCall& call) { call.reject("E_TEST", call.argument(0).get<std::string>()); });
        exportMethod({"ignore", "ignoreWithResolve:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                     [](const ScriptCall&) {});
        exportMethod({"", "explode:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                     [](const ScriptCall&) { throw std::runtime_error("the test module exploded"); });
        // Calls its success callback twice; only the first call may count.
        exportMethod({"", "callBack:(NSString *)text error:(RCTResponseErrorBlock)error success:(RCTResponseSenderBlock)success", false},
                     [](const ScriptCall& call) {
                         call.callback(1, Value::array({call.argument(0)}));
                         call.callback(1, Value::array({"again"}));
                     });
        exportMethod({"", "add:(double)a to:(double)b", true}, [](const ScriptCall& call) {
            call.resolve(call.argument(0).get<double>() + call.argument(1).get<double>());
        });
    }

    Value constantsToExport() override { return {{"answer", 42}, {"name", "测试"}}; }

    std::shared_ptr<ScriptRecorder> recorder_;
};

// NativeModules.TestLayout: runs on the layout queue and records its calls and finished batches.
class RCTTestLayout : public ScriptModule {
public:
    static std::shared_ptr<RCTTestLayout> create() { return std::shared_ptr<RCTTestLayout>(new RCTTestLayout); }
    MethodQueue methodQueue() const override { return MethodQueue::layout; }
    void batchDidComplete() override { recorder_->add("batchDidComplete", nullptr); }

private:
    RCTTestLayout()
        : recorder_(ScriptRecorder::current())
    {
        exportMethod({"", "place:(double)tag", false}, [this](const ScriptCall& call) { recorder_->add("place", call.argument(0)); });
    }

    std::shared_ptr<ScriptRecorder> recorder_;
};

// NativeModules.TestMain: runs on the main thread and records its calls; its synchronous method is
// never run, as the script never waits for the main thread.
class RCTTestMain : public ScriptModule {
public:
    static std::shared_ptr<RCTTestMain> create() { return std::shared_ptr<RCTTestMain>(new RCTTestMain); }
    MethodQueue methodQueue() const override { return MethodQueue::main; }

private:
    RCTTestMain()
        : recorder_(ScriptRecorder::current())
    {
        exportMethod({"", "mark:(double)step", false}, [this](const ScriptCall& call) { recorder_->add("mark", call.argument(0)); });
        exportMethod({"", "ask", true}, [this](const ScriptCall& call) {
            recorder_->add("asked", nullptr);
            call.resolve(1);
        });
    }

    std::shared_ptr<ScriptRecorder> recorder_;
};

KIT_SCRIPT_MODULE(ScriptTestModule, "");
KIT_SCRIPT_MODULE(RCTTestMain, "");
KIT_SCRIPT_MODULE(RCTTestLayout, "");
KIT_SCRIPT_MODULE(ScriptTestEmitter, "");

}  // namespace

std::shared_ptr<ScriptTestEmitter> ScriptTestEmitter::create()
{
    return std::shared_ptr<ScriptTestEmitter>(new ScriptTestEmitter);
}

std::shared_ptr<ScriptRecorder> ScriptRecorder::current()
{
    std::lock_guard lock(currentMutex);
    return currentRecorder();
}

std::shared_ptr<ScriptRecorder> ScriptRecorder::startFresh()
{
    std::lock_guard lock(currentMutex);
    // Only the shared pointer is replaced; modules that still hold the earlier recorder keep it
    // alive and go on writing there.
    currentRecorder() = std::make_shared<ScriptRecorder>();
    return currentRecorder();
}

void ScriptRecorder::add(std::string what, Value value)
{
    {
        // The lock ends with the inner block, before the main queue is used. The thread id stored
        // is that of the caller, which is how tests see where a command ran.
        std::lock_guard lock(mutex_);
        entries_.push_back({std::move(what), std::move(value), std::this_thread::get_id()});
    }
    // The main loop checks what a test waits for after each task it runs.
    MainQueue::async([] {});
}

std::vector<ScriptRecorder::Entry> ScriptRecorder::entries() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so callers can walk it while other threads add entries.
    return entries_;
}

std::vector<ScriptRecorder::Entry> ScriptRecorder::entries(const std::string& what) const
{
    std::vector<Entry> found;
    // Works on the snapshot from the other overload, which takes the lock itself. Locking here as
    // well would deadlock, because std::mutex is not recursive.
    for (auto& entry : entries())
        if (entry.what == what)
            found.push_back(entry);
    return found;
}

size_t ScriptRecorder::count(const std::string& what) const
{
    return entries(what).size();
}

void ScriptFixture::SetUp()
{
    recorder = ScriptRecorder::startFresh();
    log_.emplace();
}

void ScriptFixture::TearDown()
{
    // The bridge goes while the log capture is still in place, so the capture outlasts the
    // fixture's hold on the bridge.
    bridge.reset();
    log_.reset();
}

std::shared_ptr<ScriptBridge> ScriptFixture::start(const std::string& bundle)
{
    // The name is fixed, so error positions read "index.js:3", and a second start in the same test
    // overwrites the first bundle.
    const auto file = directory / "index.js";
    TemporaryDirectory::write(file, bundle);
    return startAt(file.string());
}

std::shared_ptr<ScriptBridge> ScriptFixture::startAt(const std::string& where)
{
    location = std::make_shared<ScriptBundleLocation>(where);
    bridge = ScriptBridge::create(location, Value::object());
    // Every console message stores the id of the thread it was reported on, under a lock because
    // the test reads it from its own thread. The observer is set after the bridge is created, so
    // earlier output may be missed.
    bridge->setConsoleObserver([this](log::Level, const std::string&) {
        std::lock_guard lock(scriptThreadMutex_);
        scriptThread_ = std::this_thread::get_id();
    });
    return bridge;
}

std::vector<std::string> ScriptFixture::logLines(log::Level level) const
{
    return log_->lines(level);
}

}  // namespace kit::testing

namespace kit::testing {

std::thread::id ScriptFixture::scriptThread() const
{
    std::lock_guard lock(scriptThreadMutex_);
    // Until a console message has been observed this is the default id, which stands for no
    // thread.
    return scriptThread_;
}

}  // namespace kit::testing
