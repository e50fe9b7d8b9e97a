#pragma once

#include <memory>

#include "platform/script/ScriptError.h"
#include "platform/script/ScriptModule.h"

namespace kit {

// NativeModules.ExceptionsManager: where React Native's error handling reports what the bundle threw
// and did not catch. Each report is one log line with its message and the top frame of its stack (an
// error for fatal ones, a warning for soft ones); a fatal one also reaches ScriptBridge::errors(), so
// that an update whose bundle fails before its first draw fails its trial, and the bundle cannot go
// on: the splash screen goes and every root view shows the error. There is no red box in a release
// build: dismissRedbox does nothing. Reports arrive in any shape without harm. Per bridge;
// the methods run on the script thread, where errors() observers expect to be told.
class ExceptionsManagerModule : public ScriptModule {
public:
    static std::shared_ptr<ExceptionsManagerModule> create();
    MethodQueue methodQueue() const override { return MethodQueue::script; }

    // A report as the log and errors() see it: the message cut to a readable length, and the place
    // of the stack's top frame ({file, lineNumber, column, methodName}).
    static ScriptError errorFrom(const Value& message, const Value& stack);

private:
    ExceptionsManagerModule();
    void report(const Value& message, const Value& stack, const Value& id, bool fatal, const char* how);
};

}  // namespace kit
