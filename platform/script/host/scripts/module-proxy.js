// Evaluated before a React Native bundle, once __fbBatchedBridgeConfig is set: NativeModules as
// React Native's JavaScript finds it (global.nativeModuleProxy). Each module is made from its entry in
// the configuration the first time the script asks for it, by React Native's own __fbGenNativeModule;
// asking for a module the host does not have says so once, by name, and gives undefined.
(function (global) {
  'use strict';
  const config = global.__fbBatchedBridgeConfig.remoteModuleConfig;
  const ids = new Map(config.map((entry, id) => [entry[0], id]));
  const made = new Map();
  const reported = new Set();
  // Names that tools and the engine probe on any object; asking for them is no request for a module.
  const probes = new Set(['then', 'toJSON', 'constructor', '$$typeof', '__esModule', 'prototype', 'length']);

  function moduleNamed(name) {
    if (made.has(name)) {
      return made.get(name);
    }
    const id = ids.get(name);
    if (id === undefined) {
      if (!reported.has(name) && !probes.has(name)) {
        reported.add(name);
        global.nativeModuleMissing(name);
      }
      return undefined;
    }
    const info = global.__fbGenNativeModule(config[id], id);
    const module = info ? info.module : undefined;
    made.set(name, module);
    return module;
  }

  global.nativeModuleProxy = new Proxy(
    {},
    {
      get: (target, name) => (typeof name === 'string' ? moduleNamed(name) : undefined),
      has: (target, name) => ids.has(name),
      ownKeys: () => Array.from(ids.keys()),
      getOwnPropertyDescriptor: (target, name) =>
        ids.has(name) ? {configurable: true, enumerable: true, writable: false, value: moduleNamed(name)} : undefined,
    },
  );
});
