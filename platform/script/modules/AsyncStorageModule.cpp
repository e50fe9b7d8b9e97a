#include "platform/script/modules/AsyncStorageModule.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/script/modules/AsyncStorageStore.h"
#include "platform/script/modules/ModuleArguments.h"

namespace kit {
namespace {

// Every bridge's instance takes turns here: they share one store, and a merge reads before it writes.
SerialQueue& storageQueue()
{
    static SerialQueue queue("talvenor.async-storage");
    return queue;
}

Value errorFor(std::string message, const std::optional<Value>& key = std::nullopt)
{
    Value error = {{"message", std::move(message)}};
    if (key)
        error["key"] = *key;
    return error;
}

// The errors a callback carries: null for none, as the package's convertErrors expects.
Value errorsOrNull(Value errors)
{
    return errors.empty() ? Value() : std::move(errors);
}

void addFailures(Value& errors, const AsyncStorageStore::Failures& failures)
{
    for (const auto& failure : failures)
        errors.push_back(failure.key ? errorFor(failure.message, Value(*failure.key)) : errorFor(failure.message));
}

// What the script passed for a call: the entries that can be done, and an error for each of the others.
template <typename Entry>
struct Checked {
    std::vector<Entry> entries;
    // The entry's place in the script's array, for the entries kept.
    std::vector<size_t> places;
    Value errors = Value::array();
};

// A key RNCAsyncStorage accepts: a text of at least one character. Else the error for it.
std::optional<std::string> checkKey(const Value& key, Value& errors)
{
    if (key.is_string() && !key.get_ref<const std::string&>().empty())
        return key.get<std::string>();
    const char* why = key.is_string() ? "must be at least one character" : "must be a text";
    errors.push_back(errorFor(fmt::format("Invalid key - {}. Key: {}", why, moduleArguments::shown(key)), key));
    return std::nullopt;
}

// One log line per call that had entries refused: how many, and the first one's reason.
void logRefused(const char* label, const Value& errors, size_t count)
{
    if (!errors.empty())
        log::error("RNCAsyncStorage.{}: {} of {} entries refused; the first: {}", label, errors.size(), count,
                   errors.front().value("message", ""));
}

// The array argument, or one error (logged) for the whole call.
const Value* arrayArgument(const ScriptCall& call, const char* label, const char* what)
{
    const Value& given = call.argument(0);
    if (given.is_array())
        return &given;
    log::error("RNCAsyncStorage.{}: expected an array of {}, got {}; nothing was done", label, what,
               moduleArguments::shown(given));
    return nullptr;
}

Value wholeCallError(const char* what)
{
    return Value::array({errorFor(fmt::format("Expected an array of {}", what))});
}

Checked<std::string> checkedKeys(const Value& keys)
{
    Checked<std::string> checked;
    for (size_t place = 0; place < keys.size(); ++place)
        if (auto key = checkKey(keys[place], checked.errors)) {
            checked.entries.push_back(std::move(*key));
            checked.places.push_back(place);
        }
    return checked;
}

Checked<std::pair<std::string, std::string>> checkedPairs(const Value& pairs)
{
    Checked<std::pair<std::string, std::string>> checked;
    for (size_t place = 0; place < pairs.size(); ++place) {
        const Value& pair = pairs[place];
        if (!pair.is_array() || pair.size() != 2) {
            checked.errors.push_back(
                errorFor(fmt::format("Expected a [key, value] pair, got {}", moduleArguments::shown(pair))));
            continue;
        }
        auto key = checkKey(pair[0], checked.errors);
        if (!key)
            continue;
        if (!pair[1].is_string()) {
            checked.errors.push_back(errorFor(fmt::format("Invalid value for the key \"{}\" - must be a text, got {}",
                                                          *key, moduleArguments::shown(pair[1])),
                                              pair[0]));
            continue;
        }
        checked.entries.emplace_back(std::move(*key), pair[1].get<std::string>());
        checked.places.push_back(place);
    }
    return checked;
}

void multiGet(AsyncStorageStore& store, const ScriptCall& call)
{
    const Value* keys = arrayArgument(call, "multiGet", "keys");
    if (!keys) {
        call.callback(0, Value::array({wholeCallError("keys"), nullptr}));
        return;
    }
    auto checked = checkedKeys(*keys);
    logRefused("multiGet", checked.errors, keys->size());
    const auto values = store.values(checked.entries);
    Value rows = Value::array();
    for (const auto& key : *keys)
        rows.push_back(Value::array({key, nullptr}));
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i])
            rows[checked.places[i]][1] = *values[i];
    call.callback(0, Value::array({errorsOrNull(std::move(checked.errors)), std::move(rows)}));
}

template <AsyncStorageStore::Failures (AsyncStorageStore::*write)(const AsyncStorageStore::Pairs&)>
void writePairs(AsyncStorageStore& store, const ScriptCall& call, const char* label)
{
    const Value* pairs = arrayArgument(call, label, "[key, value] pairs");
    if (!pairs) {
        call.callback(0, Value::array({wholeCallError("[key, value] pairs")}));
        return;
    }
    auto checked = checkedPairs(*pairs);
    logRefused(label, checked.errors, pairs->size());
    if (!checked.entries.empty()) {
        const auto failures = (store.*write)(checked.entries);
        // The store logs a write that failed whole; a key it could not merge is told here.
        const auto keyed = std::find_if(failures.begin(), failures.end(), [](const auto& failure) { return failure.key; });
        if (keyed != failures.end())
            log::error("RNCAsyncStorage.{}: {}", label, keyed->message);
        addFailures(checked.errors, failures);
    }
    call.callback(0, Value::array({errorsOrNull(std::move(checked.errors))}));
}

void multiRemove(AsyncStorageStore& store, const ScriptCall& call)
{
    const Value* keys = arrayArgument(call, "multiRemove", "keys");
    if (!keys) {
        call.callback(0, Value::array({wholeCallError("keys")}));
        return;
    }
    auto checked = checkedKeys(*keys);
    logRefused("multiRemove", checked.errors, keys->size());
    if (!checked.entries.empty())
        addFailures(checked.errors, store.remove(checked.entries));
    call.callback(0, Value::array({errorsOrNull(std::move(checked.errors))}));
}

}  // namespace

std::shared_ptr<AsyncStorageModule> AsyncStorageModule::create(std::shared_ptr<AsyncStorageStore> store)
{
    return std::shared_ptr<AsyncStorageModule>(new AsyncStorageModule(std::move(store)));
}

void AsyncStorageModule::exportOnQueue(const char* signature, Body body)
{
    exportMethod({"", signature, false}, [store = store_, body](const ScriptCall& call) {
        storageQueue().async([store, body, call] { body(*store, call); });
    });
}

AsyncStorageModule::AsyncStorageModule(std::shared_ptr<AsyncStorageStore> store) : store_(std::move(store))
{
    exportOnQueue("multiGet:(NSArray *)keys callback:(RCTResponseSenderBlock)callback", multiGet);
    exportOnQueue("multiSet:(NSArray *)kvPairs callback:(RCTResponseSenderBlock)callback",
                  [](AsyncStorageStore& store, const ScriptCall& call) {
                      writePairs<&AsyncStorageStore::set>(store, call, "multiSet");
                  });
    exportOnQueue("multiMerge:(NSArray *)kvPairs callback:(RCTResponseSenderBlock)callback",
                  [](AsyncStorageStore& store, const ScriptCall& call) {
                      writePairs<&AsyncStorageStore::merge>(store, call, "multiMerge");
                  });
    exportOnQueue("multiRemove:(NSArray *)keys callback:(RCTResponseSenderBlock)callback", multiRemove);
    exportOnQueue("clear:(RCTResponseSenderBlock)callback", [](AsyncStorageStore& store, const ScriptCall& call) {
        const auto cleared = store.clear();
        call.callback(0, Value::array({cleared ? Value() : errorFor(cleared.error())}));
    });
    exportOnQueue("getAllKeys:(RCTResponseSenderBlock)callback", [](AsyncStorageStore& store, const ScriptCall& call) {
        call.callback(0, Value::array({nullptr, store.allKeys()}));
    });
}

}  // namespace kit
