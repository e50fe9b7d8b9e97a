#pragma once

#include <memory>

#include "platform/script/ScriptModule.h"

namespace kit {

class AsyncStorageStore;

// NativeModules.RNCAsyncStorage: the iOS module of @react-native-async-storage/async-storage, on an
// AsyncStorageStore (the app's own, AsyncStorageStore::standard(), in the core modules). Each method
// answers through its callback as the package's JavaScript reads it: multiGet (errors, [[key, value]]),
// multiSet, multiMerge and multiRemove (errors), getAllKeys (error, keys) and clear (error), where an
// error is {message, key?} and none is null. A key that is not a non-empty text, or a value that is not
// a text, is an error for its own entry, with one log line for the call. The methods run on a serial
// queue of the module's own, shared by every bridge as the store is, so that a slow disk never holds
// up another module's commands.
class AsyncStorageModule : public ScriptModule {
public:
    static std::shared_ptr<AsyncStorageModule> create(std::shared_ptr<AsyncStorageStore> store);

private:
    explicit AsyncStorageModule(std::shared_ptr<AsyncStorageStore> store);

    using Body = void (*)(AsyncStorageStore& store, const ScriptCall& call);
    // Exports a method whose body runs on the module's queue.
    void exportOnQueue(const char* signature, Body body);

    const std::shared_ptr<AsyncStorageStore> store_;
};

}  // namespace kit
