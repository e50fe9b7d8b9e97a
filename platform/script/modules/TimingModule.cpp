#include "platform/script/modules/TimingModule.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/foundation/Log.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/modules/ModuleArguments.h"

namespace kit {

// What a source calls when it comes due: the module, held weakly since the context may outlive it,
// and the timer's id (none for the idle events).
struct TimingModule::Firing {
    std::weak_ptr<TimingModule> module;
    double id = 0;
    bool idle = false;
};

namespace {

// One frame at sixty a second: how often idle callbacks are offered while the script wants them.
constexpr unsigned idleIntervalMilliseconds = 16;

}  // namespace

std::shared_ptr<TimingModule> TimingModule::create()
{
    return std::shared_ptr<TimingModule>(new TimingModule);
}

TimingModule::TimingModule()
{
    exportMethod({"", "createTimer:(double)callbackID duration:(double)duration jsSchedulingTime:(double)jsSchedulingTime "
                      "repeats:(BOOL)repeats",
                  false},
                 [this](const ScriptCall& call) {
                     const auto id = moduleArguments::number(call, 0, "Timing.createTimer", "the callback id");
                     const auto duration = moduleArguments::number(call, 1, "Timing.createTimer", "the duration");
                     if (!id || !duration)
                         return;
                     createTimer(*id, *duration, call.argument(3) == true);
                 });
    exportMethod({"", "deleteTimer:(double)timerID", false}, [this](const ScriptCall& call) {
        if (const auto id = moduleArguments::number(call, 0, "Timing.deleteTimer", "the timer id"))
            deleteTimer(*id);
    });
    exportMethod({"", "setSendIdleEvents:(BOOL)sendIdleEvents", false}, [this](const ScriptCall& call) {
        if (const auto send = moduleArguments::boolean(call, 0, "Timing.setSendIdleEvents", "the flag"))
            setSendIdleEvents(*send);
    });
}

TimingModule::~TimingModule()
{
    // Safe from any thread; each source drops its Firing as it goes.
    for (auto& [id, timer] : timers_) {
        g_source_destroy(timer.source);
        g_source_unref(timer.source);
    }
    if (idle_) {
        g_source_destroy(idle_);
        g_source_unref(idle_);
    }
}

GSource* TimingModule::attach(unsigned milliseconds, std::shared_ptr<Firing> firing)
{
    GSource* source = milliseconds == 0 ? g_idle_source_new() : g_timeout_source_new(milliseconds);
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        +[](gpointer data) -> gboolean {
            const auto& firing = *static_cast<std::shared_ptr<Firing>*>(data);
            auto module = firing->module.lock();
            if (!module)
                return G_SOURCE_REMOVE;
            if (firing->idle) {
                module->sendIdleEvent();
                return G_SOURCE_CONTINUE;
            }
            return module->fire(firing->id) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Firing>(std::move(firing)),
        +[](gpointer data) { delete static_cast<std::shared_ptr<Firing>*>(data); });
    // The script thread's own context: the methods run there.
    g_source_attach(source, g_main_context_get_thread_default());
    return source;
}

void TimingModule::createTimer(double id, double duration, bool repeats)
{
    // A timer of the same id replaces the old one, as the script reuses ids only for that.
    deleteTimer(id);
    // A negative or zero duration fires as soon as the script's current work is done; a repeating
    // timer of zero fires once a millisecond rather than spinning.
    double milliseconds = duration > 0 ? duration : 0;
    if (repeats && milliseconds < 1)
        milliseconds = 1;
    const auto due = static_cast<unsigned>(std::min(milliseconds, static_cast<double>(std::numeric_limits<int>::max())));
    auto firing = std::make_shared<Firing>();
    firing->module = weak_from_this();
    firing->id = id;
    timers_[id] = Timer{attach(due, std::move(firing)), repeats};
}

void TimingModule::deleteTimer(double id)
{
    const auto found = timers_.find(id);
    if (found == timers_.end())
        return;
    g_source_destroy(found->second.source);
    g_source_unref(found->second.source);
    timers_.erase(found);
}

bool TimingModule::fire(double id)
{
    const auto found = timers_.find(id);
    if (found == timers_.end())
        return false;
    const bool repeats = found->second.repeats;
    if (!repeats) {
        // The source ends when this returns false; the list lets go of its reference now.
        g_source_unref(found->second.source);
        timers_.erase(found);
    }
    if (auto bridge = this->bridge())
        bridge->callFunction("JSTimers", "callTimers", Value::array({Value::array({id})}));
    return repeats;
}

void TimingModule::setSendIdleEvents(bool send)
{
    if (send == (idle_ != nullptr))
        return;
    if (!send) {
        g_source_destroy(idle_);
        g_source_unref(idle_);
        idle_ = nullptr;
        return;
    }
    auto firing = std::make_shared<Firing>();
    firing->module = weak_from_this();
    firing->idle = true;
    idle_ = attach(idleIntervalMilliseconds, std::move(firing));
}

void TimingModule::sendIdleEvent()
{
    // JSTimers measures what is left of the frame against Date.now().
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double milliseconds = std::chrono::duration<double, std::milli>(now).count();
    if (auto bridge = this->bridge())
        bridge->callFunction("JSTimers", "callIdleCallbacks", Value::array({milliseconds}));
}

}  // namespace kit
