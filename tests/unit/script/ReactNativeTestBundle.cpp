#include "tests/unit/script/ReactNativeTestBundle.h"

#include <algorithm>

#include "tests/unit/support/TemporaryDirectory.h"

namespace kit::testing {
namespace {

// As React Native's MessageQueue: calls queue up as [moduleIds, methodIds, params, callId]; a call's
// functions travel as ids after its arguments (callId << 1 for the first, | 1 for the second); a
// promise's resolve is the first and its reject the second.
constexpr const char* messageQueue = R"JS(// __fbBatchedBridge stand-in
var __BUNDLE_START_TIME__ = 0;
(function (global) {
  'use strict';
  const emptyQueue = () => [[], [], [], 0];
  let pending = emptyQueue();
  let callId = 0;
  const functions = new Map();
  const callables = {};
  const listeners = {};
  function enqueue(moduleId, methodId, params, first, second) {
    if (first) { params.push(callId << 1); functions.set(callId << 1, first); }
    if (second) { params.push((callId << 1) | 1); functions.set((callId << 1) | 1, second); }
    callId++;
    pending[0].push(moduleId); pending[1].push(methodId); pending[2].push(params);
  }
  global.__fbGenNativeModule = (config, moduleId) => {
    const [name, constants, methods, promises, syncs] = config;
    const module = Object.assign({}, constants);
    (methods || []).forEach((method, id) => {
      if ((promises || []).includes(id)) {
        module[method] = (...args) => new Promise((resolve, reject) =>
          enqueue(moduleId, id, args, resolve, (error) => reject(Object.assign(new Error(error.message), error))));
      } else if ((syncs || []).includes(id)) {
        module[method] = (...args) => global.nativeCallSyncHook(moduleId, id, args);
      } else {
        module[method] = (...args) => {
          const given = [];
          while (args.length && typeof args[args.length - 1] === 'function' && given.length < 2) given.unshift(args.pop());
          enqueue(moduleId, id, args, given.length === 2 ? given[0] : null, given.length ? given[given.length - 1] : null);
        };
      }
    });
    return {name, module};
  };
  global.__fbBatchedBridge = {
    callFunctionReturnFlushedQueue(module, method, args) {
      callables[module][method](...args);
      return this.flushedQueue();
    },
    invokeCallbackAndReturnFlushedQueue(id, args) {
      const fn = functions.get(id);
      functions.delete(id);
      functions.delete(id ^ 1);
      if (fn) fn(...args);
      return this.flushedQueue();
    },
    flushedQueue() {
      const queue = pending;
      pending = emptyQueue();
      return queue[0].length ? queue : null;
    },
  };
  global.callable = (name, object) => { callables[name] = object; };
  global.on = (name, listener) => { (listeners[name] = listeners[name] || []).push(listener); };
  const off = (name, listener) => { listeners[name] = (listeners[name] || []).filter((l) => l !== listener); };
  // As React Native's NativeEventEmitter: the module hears of each listener added and removed.
  global.NativeEventEmitter = class {
    constructor(module) { this.module = module; }
    addListener(name, listener) {
      const module = this.module;
      if (module) module.addListener(name);
      on(name, listener);
      let subscribed = true;
      return {remove: () => {
        if (!subscribed) return;
        subscribed = false;
        off(name, listener);
        if (module) module.removeListeners(1);
      }};
    }
    listenerCount(name) { return (listeners[name] || []).length; }
  };
  global.flushNow = () => { const queue = pending; pending = emptyQueue(); global.nativeFlushQueueImmediate(queue); };
  callables.RCTDeviceEventEmitter = {emit: (name, ...body) => (listeners[name] || []).slice().forEach((l) => l(...body))};
  callables.AppRegistry = {
    runApplication: (name, parameters) => global.runApplication && global.runApplication(name, parameters),
    unmountApplicationComponentAtRootTag: (tag) => global.stopApplication && global.stopApplication(tag),
  };
  const line = (level) => (...parts) => global.nativeLoggingHook(parts.map(String).join(' '), level);
  global.console = {log: line(1), info: line(1), warn: line(2), error: line(3)};
  global.NativeModules = global.nativeModuleProxy;
})(globalThis);
)JS";

}  // namespace

std::string reactNativeBundle(const std::string& body)
{
    return std::string(messageQueue) + body;
}

unsigned reactNativeBundleLines()
{
    const std::string_view queue = messageQueue;
    return static_cast<unsigned>(std::count(queue.begin(), queue.end(), '\n'));
}

std::string harnessBundle(const std::string& body)
{
    return TemporaryDirectory::read(TALVENOR_TEST_HARNESS) + "\n" + body;
}

unsigned harnessLines()
{
    const std::string harness = TemporaryDirectory::read(TALVENOR_TEST_HARNESS);
    return static_cast<unsigned>(std::count(harness.begin(), harness.end(), '\n')) + 1;
}

}  // namespace kit::testing
