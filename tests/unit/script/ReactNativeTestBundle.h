#pragma once

#include <string>

namespace kit::testing {

// A bundle that speaks React Native's batched-bridge protocol as its MessageQueue does, without the
// rest of React Native: `body` runs with NativeModules (made through the host's nativeModuleProxy),
// on(name, listener) for RCTDeviceEventEmitter's events, NativeEventEmitter telling its module of
// each listener added and removed, callable(name, object) to add a callable
// module, flushNow() for nativeFlushQueueImmediate, and console. AppRegistry.runApplication calls
// global.runApplication(name, {rootTag, initialProps}) when the body defines it.
std::string reactNativeBundle(const std::string& body);
// How many lines come before `body`'s first in reactNativeBundle().
unsigned reactNativeBundleLines();

// The tests' React Native app (tests/e2e/support/harness: React Native's own JavaScript, with h(),
// View, Text, Button, WebView, AppRegistry.rerender(), NativeModules and NativeEventEmitter as
// globals) with `body` after it, on a line of its own.
std::string harnessBundle(const std::string& body);
// How many lines come before `body`'s first in harnessBundle().
unsigned harnessLines();

}  // namespace kit::testing
