#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/script/ScriptError.h"
#include "tests/unit/script/modules/CoreModuleFixture.h"

using namespace kit;
using kit::testing::CoreModuleFixture;

// What React Native's error handling reports: a line in the log for each, and the fatal ones to the
// bridge's error observers (which fail an update's trial).

namespace {

class ExceptionsManagerFixture : public CoreModuleFixture {
protected:
    void SetUp() override
    {
        CoreModuleFixture::SetUp();
        ScriptBridge::errors().set([this](const ScriptError& error) {
            std::lock_guard lock(mutex_);
            errors_.push_back(error);
        });
    }
    void TearDown() override
    {
        ScriptBridge::errors().set(nullptr);
        CoreModuleFixture::TearDown();
    }
    std::vector<ScriptError> errors() const
    {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<ScriptError> errors_;
};

}  // namespace

TEST_F(ExceptionsManagerFixture, FatalReportsReachTheErrorObserversAndEveryReportIsLogged)
{
    run(R"JS(
const frame = {methodName: 'render', file: 'http://x/main.jsbundle', lineNumber: 42, column: 7};
const Exceptions = NativeModules.ExceptionsManager;
Exceptions.reportException({message: 'boom: 彩票', stack: [frame], id: 1, isFatal: true});
Exceptions.reportException({message: 'just a warning', stack: [], id: 2, isFatal: false});
Exceptions.reportSoftException('soft one', [frame], 3);
Exceptions.reportFatalException('fatal one', null, 4);
Exceptions.reportException('not an object');
Exceptions.reportFatalException({odd: true}, 'no stack', 'no id');
Exceptions.updateExceptionMessage('new text', [], 1);
Exceptions.dismissRedbox();
record('done', null);
)JS");
    ASSERT_TRUE(waitForRecord("done"));
    ASSERT_TRUE(kit::testing::waitUntil([&] { return errors().size() >= 3; }));
    const auto fatal = errors();
    ASSERT_EQ(fatal.size(), 3u) << "soft reports are not failures";
    EXPECT_EQ(fatal[0].message, "boom: 彩票");
    EXPECT_EQ(fatal[0].sourceURL, "http://x/main.jsbundle");
    EXPECT_EQ(fatal[0].line, 42u);
    EXPECT_EQ(fatal[1].message, "fatal one");
    EXPECT_EQ(fatal[2].message, R"({"odd":true})");

    EXPECT_TRUE(logged(log::Level::error, "Script exception (fatal, 1): boom: 彩票 — at render (http://x/main.jsbundle:42:7)"));
    EXPECT_TRUE(logged(log::Level::warn, "Script exception (soft, 2): just a warning"));
    EXPECT_TRUE(logged(log::Level::warn, "Script exception (soft, 3): soft one — at render"));
    EXPECT_TRUE(logged(log::Level::error, "ExceptionsManager.reportException: expected the exception's data as an object"));
}
