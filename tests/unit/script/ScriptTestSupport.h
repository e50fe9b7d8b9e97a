#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Value.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/ScriptBridgeDelegate.h"
#include "platform/script/ScriptEventEmitter.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/TemporaryDirectory.h"
#include "tests/unit/support/WaitUntil.h"

namespace kit::testing {

// What the test modules saw: one entry per command or notice, with the thread it ran on.
class ScriptRecorder {
public:
    struct Entry {
        std::string what;
        Value value;
        std::thread::id thread;
    };

    // The recorder modules made from now on write to; each test starts a fresh one, so that commands
    // still queued for an earlier test's bridge cannot reach it.
    static std::shared_ptr<ScriptRecorder> current();
    static std::shared_ptr<ScriptRecorder> startFresh();

    void add(std::string what, Value value);
    std::vector<Entry> entries() const;
    std::vector<Entry> entries(const std::string& what) const;
    size_t count(const std::string& what) const;

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// NativeModules.ScriptTestEmitter: sends "ping" and "pong", records its observing notices.
class ScriptTestEmitter : public ScriptEventEmitter {
public:
    static std::shared_ptr<ScriptTestEmitter> create();
    std::vector<std::string> supportedEvents() const override { return {"ping", "pong"}; }
    void startObserving() override { recorder_->add("startObserving", nullptr); }
    void stopObserving() override { recorder_->add("stopObserving", nullptr); }

private:
    ScriptTestEmitter() : recorder_(ScriptRecorder::current()) {}
    std::shared_ptr<ScriptRecorder> recorder_;
};

// A delegate that points the bridge at a file.
class ScriptBundleLocation : public ScriptBridgeDelegate {
public:
    explicit ScriptBundleLocation(std::string location) : location_(std::move(location)) {}
    std::string sourceURLForBridge(const std::shared_ptr<ScriptBridge>&) override { return location_; }

private:
    std::string location_;
};

// Runs bundles written to a temporary directory on the real GLib main loop and a real script thread.
class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the bundle and starts a bridge on it. The script thread's id is known once the bundle
    // has logged anything after the start.
    std::shared_ptr<ScriptBridge> start(const std::string& bundle);
    std::shared_ptr<ScriptBridge> startAt(const std::string& location);
    bool waitForRecord(const std::string& what, size_t count = 1)
    {
        return waitUntil([&] { return recorder->count(what) >= count; });
    }
    std::vector<std::string> logLines(log::Level level) const;
    std::thread::id scriptThread() const;

    std::shared_ptr<ScriptRecorder> recorder;
    TemporaryDirectory directory;
    std::shared_ptr<ScriptBundleLocation> location;
    std::shared_ptr<ScriptBridge> bridge;

private:
    std::optional<LogLines> log_;
    mutable std::mutex scriptThreadMutex_;
    std::thread::id scriptThread_;
};

}  // namespace kit::testing
