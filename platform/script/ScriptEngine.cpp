#include "platform/script/ScriptEngine.h"

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/ScriptRootView.h"
#include "platform/script/ScriptRuntimeSource.h"
#include "platform/services/SplashScreen.h"
#include "platform/script/host/BundleSource.h"
#include "platform/script/host/ScriptArguments.h"

namespace kit {
namespace {

using CString = Unique<char, g_free>;

// What a timer source hands its callback, freed by the source's destroy notify. The engine is a
// plain pointer, so shutdown has to destroy the sources still in timers_ before the engine goes.
struct TimerFire {
    ScriptEngine* engine;
    int id;
    bool repeats;
};

}  // namespace

std::shared_ptr<ScriptEngine> ScriptEngine::create(std::weak_ptr<ScriptBridge> bridge, Value modules)
{
    return std::shared_ptr<ScriptEngine>(new ScriptEngine(std::move(bridge), std::move(modules)));
}

ScriptEngine::ScriptEngine(std::weak_ptr<ScriptBridge> bridge, Value modules)
    : bridge_(std::move(bridge))
    , modules_(std::move(modules))
{
}

ScriptEngine::~ScriptEngine()
{
    if (context_) {
        // Script values belong to the script thread; dropping them anywhere else is not safe.
        log::error("ScriptEngine destroyed before its shutdown; its script context is leaked");
        (void)runtime_.release();
        (void)context_.release();
    }
}

template <JSCValue* (ScriptEngine::*Method)(GPtrArray*)>
JSCValue* ScriptEngine::trampoline(GPtrArray* arguments, gpointer engine)
{
    return (static_cast<ScriptEngine*>(engine)->*Method)(arguments);
}

template <JSCValue* (ScriptEngine::*Method)(GPtrArray*)>
void ScriptEngine::addFunction(JSCValue* object, const char* name)
{
    const auto function = ValueRef::adopt(jsc_value_new_function_variadic(
        context_.get(), name, G_CALLBACK(&trampoline<Method>), this, nullptr, JSC_TYPE_VALUE));
    jsc_value_object_set_property(object, name, function.get());
}

JSCValue* ScriptEngine::undefined()
{
    return jsc_value_new_undefined(context_.get());
}

ScriptEngine::ValueRef ScriptEngine::number(double value)
{
    return ValueRef::adopt(jsc_value_new_number(context_.get(), value));
}

ScriptEngine::ValueRef ScriptEngine::text(const std::string& value)
{
    return ValueRef::adopt(jsc_value_new_string_from_bytes(
        context_.get(), Unique<GBytes, g_bytes_unref>(g_bytes_new(value.data(), value.size())).get()));
}

void ScriptEngine::start()
{
    context_ = GRef<JSCContext>::adopt(jsc_context_new());
    const auto native = ValueRef::adopt(jsc_value_new_object(context_.get(), nullptr, nullptr));
    addFunction<&ScriptEngine::nativeInvoke>(native.get(), "invoke");
    addFunction<&ScriptEngine::nativeSetTimer>(native.get(), "setTimer");
    addFunction<&ScriptEngine::nativeClearTimer>(native.get(), "clearTimer");
    addFunction<&ScriptEngine::nativeLog>(native.get(), "log");
    addFunction<&ScriptEngine::nativeError>(native.get(), "error");
    addFunction<&ScriptEngine::nativeDraw>(native.get(), "draw");
    addFunction<&ScriptEngine::nativeFailed>(native.get(), "failed");
    addFunction<&ScriptEngine::nativePostToWebView>(native.get(), "postToWebView");
    addFunction<&ScriptEngine::nativeFetch>(native.get(), "fetch");
    // Answers come back on the URL session's queue; only the bridge can bring them to this thread.
    fetch_ = ScriptFetch::create(
        [bridge = bridge_](Task task) {
            if (auto strong = bridge.lock())
                strong->postToScript(std::move(task));
        },
        [this](uint64_t id, const ScriptFetch::Outcome& outcome) { fetched(id, outcome); });

    const auto source = scriptRuntimeSource();
    const auto setUp = ValueRef::adopt(jsc_context_evaluate_with_source_uri(
        context_.get(), source.data(), static_cast<gssize>(source.size()), scriptRuntimeURL, 1));
    // The script evaluates to a function, which takes the native object and returns the runtime
    // object. logException is asked first because it also clears the exception, so a throw here is
    // not blamed on a later call.
    if (!logException("the runtime's script") && jsc_value_is_function(setUp.get())) {
        JSCValue* parameters[] = {native.get()};
        runtime_ = ValueRef::adopt(jsc_value_function_callv(setUp.get(), 1, parameters));
        logException("setting up the runtime");
    }
    // Emptying runtime_ is what turns the engine off: load, render, deliverEvents and the other
    // calls into the script return at once when it is null.
    if (!runtime_ || !jsc_value_is_object(runtime_.get())) {
        runtime_.reset();
        fail({"The script runtime could not be set up", scriptRuntimeURL, 0});
        return;
    }
    std::vector<ValueRef> arguments;
    arguments.push_back(text(toJSON(modules_)));
    callRuntime("install", std::move(arguments));
}

void ScriptEngine::load(const std::string& location)
{
    if (!runtime_)
        return;
    if (location.empty()) {
        fail({"No script bundle to load: the app gave no bundle location", "", 0});
        return;
    }
    const auto contents = BundleSource::read(location);
    if (!contents) {
        fail({"Cannot read the script bundle: " + contents.error(), location, 0});
        return;
    }

    const auto result = ValueRef::adopt(jsc_context_evaluate_with_source_uri(
        context_.get(), contents.value().data(), static_cast<gssize>(contents.value().size()), location.c_str(), 1));
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
        ScriptError failure = scriptErrorFrom(exception);
        jsc_context_clear_exception(context_.get());
        if (failure.sourceURL.empty())
            failure.sourceURL = location;
        fail(std::move(failure));
        return;
    }
    loaded_ = true;
    log::info("Script bundle loaded from {}", location);
    for (const auto& [tag, root] : roots_)
        render(tag, root);
}

// Keeps the root whatever the state: after a fatal error it gets the panel, with the bundle loaded
// it is drawn, and otherwise load or fail reaches it later.
void ScriptEngine::runApplication(int tag, std::weak_ptr<ScriptRootView> view, std::string moduleName, Value props)
{
    const auto& root = roots_[tag] = Root{std::move(view), std::move(moduleName), std::move(props)};
    if (fatal_)
        showError(root.view, *fatal_);
    else if (loaded_)
        render(tag, root);
}

void ScriptEngine::stopApplication(int tag)
{
    // The root goes first, so a drawing the script still sends for this tag finds nothing and is
    // dropped. An unknown tag never reaches the script.
    if (roots_.erase(tag) == 0 || !runtime_)
        return;
    std::vector<ValueRef> arguments;
    arguments.push_back(number(tag));
    callRuntime("stopApplication", std::move(arguments));
}

void ScriptEngine::render(int tag, const Root& root)
{
    if (!runtime_)
        return;
    std::vector<ValueRef> arguments;
    arguments.push_back(number(tag));
    arguments.push_back(text(root.moduleName));
    arguments.push_back(text(toJSON(root.props)));
    callRuntime("runApplication", std::move(arguments));
}

void ScriptEngine::deliverEvents(std::vector<Event>& events)
{
    if (!runtime_ || events.empty())
        return;
    // A batch reads like [["a", 1], ["b"]]: an event without a body has one entry, which keeps it
    // apart from one whose body is null, ["b", null]. Names and bodies are moved out, leaving the
    // caller's events spent.
    Value batch = Value::array();
    for (auto& event : events) {
        Value entry = Value::array({std::move(event.name)});
        if (event.body)
            entry.push_back(std::move(*event.body));
        batch.push_back(std::move(entry));
    }
    std::vector<ValueRef> arguments;
    arguments.push_back(text(toJSON(batch)));
    callRuntime("emit", std::move(arguments));
}

void ScriptEngine::settle(uint64_t callbackId, bool resolved, const Value& payload)
{
    if (!runtime_)
        return;
    std::vector<ValueRef> arguments;
    arguments.push_back(number(static_cast<double>(callbackId)));
    arguments.push_back(ValueRef::adopt(jsc_value_new_boolean(context_.get(), resolved)));
    arguments.push_back(text(toJSON(payload)));
    callRuntime("settle", std::move(arguments));
}

void ScriptEngine::press(int tag, int generation, int handler)
{
    if (!runtime_)
        return;
    std::vector<ValueRef> arguments;
    arguments.push_back(number(tag));
    arguments.push_back(number(generation));
    arguments.push_back(number(handler));
    callRuntime("press", std::move(arguments));
}

void ScriptEngine::webViewMessage(int tag, const std::string& key, const Value& event)
{
    if (!runtime_)
        return;
    std::vector<ValueRef> arguments;
    arguments.push_back(number(tag));
    arguments.push_back(text(key));
    arguments.push_back(text(toJSON(event)));
    callRuntime("webViewMessage", std::move(arguments));
}

// Script thread, since script values are dropped here. Sources have to be destroyed explicitly: an
// attached source is also held by its main context and would go on firing after timers_ let go of
// it. The runtime object is released before its context, and an empty context_ tells the
// destructor that shutdown ran.
void ScriptEngine::shutdown()
{
    if (fetch_)
        fetch_->cancelAll();
    fetch_.reset();
    for (auto& [id, source] : timers_)
        g_source_destroy(source.get());
    timers_.clear();
    roots_.clear();
    runtime_.reset();
    context_.reset();
}

// Needs a runtime_, which callers check. The arguments vector owns the values until the call
// returns, while parameters only borrows them. The script may call native functions before this
// returns, and an exception is logged under the method's name without stopping the runtime.
void ScriptEngine::callRuntime(const char* name, std::vector<ValueRef> arguments)
{
    std::vector<JSCValue*> parameters;
    parameters.reserve(arguments.size());
    for (const auto& argument : arguments)
        parameters.push_back(argument.get());
    const auto result = ValueRef::adopt(jsc_value_object_invoke_methodv(
        runtime_.get(), name, static_cast<guint>(parameters.size()), parameters.data()));
    logException(name);
}

bool ScriptEngine::logException(const char* where)
{
    JSCException* exception = jsc_context_get_exception(context_.get());
    if (!exception)
        return false;
    const ScriptError error = scriptErrorFrom(exception);
    log::error("Script error in {}: {}", where, error.describe());
    jsc_context_clear_exception(context_.get());
    ScriptBridge::errors().notify(error);
    return true;
}

void ScriptEngine::fail(ScriptError error)
{
    fatal_ = error;
    std::vector<std::weak_ptr<ScriptRootView>> views;
    for (const auto& [tag, root] : roots_)
        views.push_back(root.view);
    reportFatal(error, views);
}

void ScriptEngine::callFunction(const std::string& module, const std::string& method, const Value&)
{
    log::debug("The element runtime has no callable module {}; {} not called", module, method);
}

void ScriptEngine::timerFired(int id, bool repeats)
{
    // Erased before the script runs, because the script may set a timer with the same id, which
    // erasing afterwards would remove. GLib still holds the source while it dispatches it.
    if (!repeats)
        timers_.erase(id);
    if (!runtime_)
        return;
    std::vector<ValueRef> arguments;
    arguments.push_back(number(id));
    callRuntime("fireTimer", std::move(arguments));
}

// The second argument tells the outcomes apart: the failure's text, or null followed by head and
// body.
void ScriptEngine::fetched(uint64_t id, const ScriptFetch::Outcome& outcome)
{
    if (!runtime_)
        return;
    std::vector<ValueRef> arguments;
    arguments.push_back(number(static_cast<double>(id)));
    if (outcome.failure) {
        arguments.push_back(text(*outcome.failure));
    } else {
        arguments.push_back(ValueRef::adopt(jsc_value_new_null(context_.get())));
        arguments.push_back(text(outcome.head));
        arguments.push_back(text(outcome.body));
    }
    callRuntime("fetched", std::move(arguments));
}

JSCValue* ScriptEngine::nativeInvoke(GPtrArray* arguments)
{
    auto bridge = bridge_.lock();
    if (!bridge)
        return undefined();
    const double callbackId = ScriptArguments::number(arguments, 3);
    auto result = bridge->invoke(static_cast<size_t>(ScriptArguments::integer(arguments, 0)), static_cast<size_t>(ScriptArguments::integer(arguments, 1)),
                                 ScriptArguments::text(arguments, 2), callbackId > 0 ? static_cast<uint64_t>(callbackId) : 0);
    if (!result)
        return undefined();
    return text(toJSON(*result)).release();
}

JSCValue* ScriptEngine::nativeSetTimer(GPtrArray* arguments)
{
    const int id = ScriptArguments::integer(arguments, 0);
    const double milliseconds = ScriptArguments::number(arguments, 1);
    const bool repeats = ScriptArguments::boolean(arguments, 2);
    const guint interval = std::isfinite(milliseconds) && milliseconds > 0
        ? static_cast<guint>(std::min(std::ceil(milliseconds), static_cast<double>(G_MAXUINT)))
        : 0;
    Unique<GSource, g_source_unref> source(g_timeout_source_new(interval));
    g_source_set_callback(
        source.get(),
        [](gpointer data) -> gboolean {
            const TimerFire fire = *static_cast<TimerFire*>(data);
            fire.engine->timerFired(fire.id, fire.repeats);
            return fire.repeats ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        new TimerFire{this, id, repeats}, [](gpointer data) { delete static_cast<TimerFire*>(data); });
    g_source_attach(source.get(), g_main_context_get_thread_default());
    if (auto replaced = timers_.find(id); replaced != timers_.end())
        g_source_destroy(replaced->second.get());
    timers_[id] = std::move(source);
    return undefined();
}

JSCValue* ScriptEngine::nativeClearTimer(GPtrArray* arguments)
{
    if (auto found = timers_.find(ScriptArguments::integer(arguments, 0)); found != timers_.end()) {
        g_source_destroy(found->second.get());
        timers_.erase(found);
    }
    return undefined();
}

JSCValue* ScriptEngine::nativeLog(GPtrArray* arguments)
{
    consoleLine(bridge_, ScriptArguments::integer(arguments, 0), ScriptArguments::text(arguments, 1));
    return undefined();
}

JSCValue* ScriptEngine::nativeError(GPtrArray* arguments)
{
    const ScriptError error{ScriptArguments::text(arguments, 1), ScriptArguments::text(arguments, 2), static_cast<unsigned>(std::max(0, ScriptArguments::integer(arguments, 3)))};
    log::error("Script error in {}: {}", ScriptArguments::text(arguments, 0), error.describe());
    ScriptBridge::errors().notify(error);
    return undefined();
}

JSCValue* ScriptEngine::nativeDraw(GPtrArray* arguments)
{
    const auto found = roots_.find(ScriptArguments::integer(arguments, 0));
    if (found == roots_.end())
        return undefined();
    auto description = parseJSON(ScriptArguments::text(arguments, 1));
    if (!description) {
        log::error("The script's drawing is not JSON: {}", description.error());
        return undefined();
    }
    MainQueue::async([view = found->second.view, description = std::move(description.value())] {
        if (auto root = view.lock())
            root->draw(description);
    });
    return undefined();
}

JSCValue* ScriptEngine::nativePostToWebView(GPtrArray* arguments)
{
    const auto found = roots_.find(ScriptArguments::integer(arguments, 0));
    if (found == roots_.end())
        return undefined();
    MainQueue::async([view = found->second.view, key = ScriptArguments::text(arguments, 1), message = ScriptArguments::text(arguments, 2)] {
        if (auto root = view.lock())
            root->postToWebView(key, message);
    });
    return undefined();
}

JSCValue* ScriptEngine::nativeFetch(GPtrArray* arguments)
{
    const double id = ScriptArguments::number(arguments, 0);
    JSCValue* body = ScriptArguments::at(arguments, 4);
    std::optional<std::string> bodyText;
    if (body && !jsc_value_is_undefined(body) && !jsc_value_is_null(body))
        bodyText = ScriptArguments::text(arguments, 4);
    const auto refused = fetch_ ? fetch_->start(id > 0 ? static_cast<uint64_t>(id) : 0, ScriptArguments::text(arguments, 1),
                                                ScriptArguments::text(arguments, 2), ScriptArguments::text(arguments, 3), bodyText)
                                : std::optional<std::string>("Failed to fetch: the script runtime has stopped");
    return refused ? text(*refused).release() : undefined();
}

JSCValue* ScriptEngine::nativeFailed(GPtrArray* arguments)
{
    const auto found = roots_.find(ScriptArguments::integer(arguments, 0));
    const ScriptError error{ScriptArguments::text(arguments, 1), ScriptArguments::text(arguments, 2), static_cast<unsigned>(std::max(0, ScriptArguments::integer(arguments, 3)))};
    log::error("The script's component \"{}\" cannot be drawn: {}",
               found != roots_.end() ? found->second.moduleName : std::string(), error.describe());
    ScriptBridge::errors().notify(error);
    SplashScreen::hide();
    if (found != roots_.end())
        showError(found->second.view, error);
    return undefined();
}

}  // namespace kit
