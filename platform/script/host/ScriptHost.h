#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/script/ScriptError.h"

namespace kit {

class ScriptBridge;
class ScriptRootView;

// What runs a bundle's JavaScript for a bridge: the script context and the protocol between it and the
// bridge's modules. Owned by its bridge; made on the main thread, then used on the script thread
// alone, until shutdown() lets go of every script value there.
class ScriptHost {
public:
    struct Event {
        std::string name;
        std::optional<Value> body;
    };

    virtual ~ScriptHost() = default;

    virtual void start() = 0;
    // A file path or file: address. Failing to read or evaluate it is fatal: the launch screen goes and
    // every root view shows the error.
    virtual void load(const std::string& location) = 0;
    // A bundle's text fetched elsewhere (from a development server) and the address it came from, which
    // its errors name; a failure to fetch it is fatal as an unreadable file is.
    virtual void evaluate(const Result<std::string>& source, const std::string& url) = 0;
    virtual void runApplication(int tag, std::weak_ptr<ScriptRootView> view, std::string moduleName, Value props) = 0;
    virtual void stopApplication(int tag) = 0;
    // Events of the modules' emitters, in the order they were sent.
    virtual void deliverEvents(std::vector<Event>& events) = 0;
    // The outcome of the promise-style call `callbackId` names.
    virtual void settle(uint64_t callbackId, bool resolved, const Value& payload) = 0;
    // Calls `module.method(...arguments)` of the script's callable modules.
    virtual void callFunction(const std::string& module, const std::string& method, const Value& arguments) = 0;
    // Calls the function the script passed to a native method as `callbackId`, with `arguments`.
    virtual void invokeCallback(uint64_t callbackId, const Value& arguments) = 0;
    // The script reported an error it cannot go on from (already logged): the launch screen goes and
    // every root view shows the error.
    virtual void stopAfterFatalError(const ScriptError& /*error*/) {}
    virtual void shutdown() = 0;

protected:
    // The bundle cannot run: log it, take the launch screen down (the bundle never will), and show
    // the error on every root view.
    static void reportFatal(const ScriptError& error, const std::vector<std::weak_ptr<ScriptRootView>>& views);
    // The same without the log line and the observers.
    static void showFatal(const ScriptError& error, const std::vector<std::weak_ptr<ScriptRootView>>& views);
    static void showError(const std::weak_ptr<ScriptRootView>& view, const ScriptError& error);
    // A console line of the bundle: to the log, then to whoever listens for the bridge's lines.
    static void consoleLine(const std::weak_ptr<ScriptBridge>& bridge, int level, const std::string& line);
};

}  // namespace kit
