#include "platform/script/ScriptThread.h"

#include <glib.h>
#include <pthread.h>

#include <deque>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/Unique.h"

namespace kit {

// What the thread itself holds on to, so that it can outlive its ScriptThread when stopped from
// inside one of its own tasks.
struct ScriptThread::Loop {
    std::string name;
    Unique<GMainContext, g_main_context_unref> context{g_main_context_new()};
    Unique<GMainLoop, g_main_loop_unref> loop{g_main_loop_new(context.get(), FALSE)};
    // One source for the life of the thread, made ready whenever tasks arrive: cheaper than a new
    // idle source for every wake-up.
    Unique<GSource, g_source_unref> wake;
    std::mutex mutex;
    std::deque<Task> tasks;
    bool armed = false;
    bool stopping = false;

    void attach()
    {
        static GSourceFuncs funcs = {
            nullptr, nullptr,
            [](GSource* source, GSourceFunc, gpointer) -> gboolean {
                drain(*reinterpret_cast<WakeSource*>(source)->loop);
                return G_SOURCE_CONTINUE;
            },
            nullptr, nullptr, nullptr};
        wake.reset(g_source_new(&funcs, sizeof(WakeSource)));
        reinterpret_cast<WakeSource*>(wake.get())->loop = this;
        g_source_set_priority(wake.get(), G_PRIORITY_DEFAULT);
        g_source_set_ready_time(wake.get(), -1);
        g_source_attach(wake.get(), context.get());
    }

    // Called with the mutex held: makes sure one dispatch is on its way for the queued tasks.
    void arm()
    {
        if (armed)
            return;
        armed = true;
        g_source_set_ready_time(wake.get(), 0);
    }

    // Runs every task queued when the dispatch began; tasks they post wait for the next dispatch.
    static void drain(Loop& self)
    {
        std::deque<Task> batch;
        {
            std::lock_guard lock(self.mutex);
            batch.swap(self.tasks);
            self.armed = false;
            g_source_set_ready_time(self.wake.get(), -1);
        }
        for (auto& task : batch)
            task();
    }

    struct WakeSource {
        GSource source;
        Loop* loop;
    };
};

namespace {

thread_local const void* currentLoop = nullptr;

}  // namespace

std::shared_ptr<ScriptThread> ScriptThread::create(std::string name)
{
    return std::shared_ptr<ScriptThread>(new ScriptThread(std::move(name)));
}

ScriptThread::ScriptThread(std::string name)
    : loop_(std::make_shared<Loop>())
{
    loop_->name = std::move(name);
    loop_->attach();
    thread_ = std::thread([loop = loop_] {
        // Thread names are limited to 15 bytes.
        pthread_setname_np(pthread_self(), loop->name.substr(0, 15).c_str());
        currentLoop = loop.get();
        g_main_context_push_thread_default(loop->context.get());
        g_main_loop_run(loop->loop.get());
        // Whatever was posted after the last task is dropped here, on this thread, with its captures.
        std::deque<Task> dropped;
        {
            std::lock_guard lock(loop->mutex);
            dropped.swap(loop->tasks);
        }
        dropped.clear();
        g_source_destroy(loop->wake.get());
        g_main_context_pop_thread_default(loop->context.get());
        currentLoop = nullptr;
    });
}

ScriptThread::~ScriptThread()
{
    stop();
}

void ScriptThread::async(Task task)
{
    std::lock_guard lock(loop_->mutex);
    if (loop_->stopping) {
        log::debug("{}: a task posted while the thread stops is dropped", loop_->name);
        return;
    }
    loop_->tasks.push_back(std::move(task));
    loop_->arm();
}

void ScriptThread::stop(Task last)
{
    {
        std::lock_guard lock(loop_->mutex);
        if (!loop_->stopping) {
            loop_->stopping = true;
            loop_->tasks.push_back([last = std::move(last), loop = loop_.get()] {
                if (last)
                    last();
                g_main_loop_quit(loop->loop.get());
            });
            loop_->arm();
        }
    }
    if (!thread_.joinable())
        return;
    if (isCurrent())
        thread_.detach();
    else
        thread_.join();
}

bool ScriptThread::isCurrent() const
{
    return currentLoop == loop_.get();
}

}  // namespace kit
