#pragma once

#include <algorithm>
#include <string>

#include "tests/unit/script/ReactNativeTestBundle.h"
#include "tests/unit/script/ScriptTestSupport.h"

namespace kit::testing {

// A bundle speaking React Native's protocol against the core modules on a real bridge: what the
// bundle records through ScriptTestModule, and what went to the log.
class CoreModuleFixture : public ScriptFixture {
protected:
    std::shared_ptr<ScriptBridge> run(const std::string& body) { return start(reactNativeBundle(prelude + body)); }

    Value recorded(const std::string& what) const
    {
        const auto entries = recorder->entries(what);
        return entries.empty() ? Value("nothing recorded") : entries.front().value;
    }
    bool logged(log::Level level, const std::string& part) const
    {
        const auto lines = logLines(level);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

private:
    // record(name, value), and check(name, promise) recording what a promise settled with. The stand-in
    // bundle's promises are the engine's own, whose reactions run after the bridge has taken the queue
    // (React Native's run before, through its own promise), so check() flushes what they queue.
    static constexpr const char* prelude = R"JS(
const record = (name, value) => NativeModules.ScriptTestModule.record(name, value === undefined ? null : value);
const check = (name, promise) => promise.then((value) => record(name, {value: value === undefined ? null : value}),
  (error) => record(name, {code: error.code, message: error.message})).then(flushNow);
)JS";
};

}  // namespace kit::testing
