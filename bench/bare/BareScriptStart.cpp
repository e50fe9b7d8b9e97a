// The floor under the app's cold start: a program that only creates a JavaScriptCore context and
// evaluates a React Native bundle in it. React Native's batched bridge is stood in for: the module
// configuration is empty and NativeModules (global.nativeModuleProxy) is one object that answers every
// property read and call with itself, and the native functions the message queue calls do nothing, so
// the whole bundle runs, its app registered, without any native work.

#include <jsc/jsc.h>

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BUNDLE\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    std::stringstream source;
    source << file.rdbuf();

    JSCContext* context = jsc_context_new();
    constexpr const char* stand_in = R"JS(
const anything = new Proxy(function () {}, {
  get: (target, key) => (key === Symbol.toPrimitive ? () => '' : anything),
  apply: () => anything,
  construct: () => anything,
});
globalThis.__fbBatchedBridgeConfig = {remoteModuleConfig: []};
globalThis.nativeModuleProxy = anything;
for (const name of ['nativeFlushQueueImmediate', 'nativeCallSyncHook', 'nativeLoggingHook'])
  globalThis[name] = () => undefined;
globalThis.nativePerformanceNow = () => Date.now();
)JS";
    g_object_unref(jsc_context_evaluate(context, stand_in, -1));
    const std::string text = source.str();
    g_object_unref(jsc_context_evaluate_with_source_uri(context, text.data(), static_cast<gssize>(text.size()), argv[1], 1));
    int status = 0;
    if (JSCException* exception = jsc_context_get_exception(context)) {
        char* report = jsc_exception_report(exception);
        std::fprintf(stderr, "%s: %s\n", argv[0], report);
        g_free(report);
        status = 1;
    }
    g_object_unref(context);
    return status;
}
