#pragma once

#include <string>

namespace kit::testing {

// A bundle that speaks React Native's batched-bridge protocol as its MessageQueue does, without the
// rest of React Native: `body` runs with NativeModules (made through the host's nativeModuleProxy),
// on(name, listener) for RCTDeviceEventEmitter's events, callable(name, object) to add a callable
// module, flushNow() for nativeFlushQueueImmediate, and console. AppRegistry.runApplication calls
// global.runApplication(name, {rootTag, initialProps}) when the body defines it.
std::string reactNativeBundle(const std::string& body);

}  // namespace kit::testing
