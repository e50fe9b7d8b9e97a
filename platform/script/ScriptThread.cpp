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
    std::mutex mutex;
    std::deque<Task> tasks;
    bool armed = false;
    bool stopping = false;

    // Called with the mutex held: makes sure one dispatch is on its way for the queued tasks.
    void arm(const std::shared_ptr<Loop>& self)
    {
        if (armed)
            return;
        armed = true;
        Unique<GSource, g_source_unref> source(g_idle_source_new());
        g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
        g_source_set_callback(source.get(), &Loop::drain, new std::weak_ptr<Loop>(self),
                              [](gpointer data) { delete static_cast<std::weak_ptr<Loop>*>(data); });
        g_source_attach(source.get(), context.get());
    }

    // Runs every task queued when the dispatch began; tasks they post wait for the next dispatch.
    static gboolean drain(gpointer data)
    {
        auto self = static_cast<std::weak_ptr<Loop>*>(data)->lock();
        if (!self)
            return G_SOURCE_REMOVE;
        std::deque<Task> batch;
        {
            std::lock_guard lock(self->mutex);
            batch.swap(self->tasks);
            self->armed = false;
        }
        for (auto& task : batch)
            task();
        return G_SOURCE_REMOVE;
    }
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
    loop_->arm(loop_);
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
            loop_->arm(loop_);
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
