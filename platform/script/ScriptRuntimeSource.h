#pragma once

#include <string_view>

namespace kit {

// The runtime's own script, evaluated before the bundle. It evaluates to a function that takes the
// native functions and sets up the bundle's globals (console, timers, fetch, NativeModules,
// NativeEventEmitter, AppRegistry, h) and returns the entry points the engine calls.
std::string_view scriptRuntimeSource();

// The address the runtime's script reports errors under.
inline constexpr const char* scriptRuntimeURL = "talvenor:runtime.js";

}  // namespace kit
