/*
 * Passes main-thread work to the installed backend, a shared pointer behind one mutex that becomes
 * the GLib loop on first use. The lock covers only the pointer and is free again before the
 * backend is called. The blocking calls build on posting: sync waits on a condition variable, and
 * runUntilDone pairs a worker thread with a nested loop.
 */
#include "platform/foundation/MainQueue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/GLibMainLoop.h"

namespace kit {
namespace {

// Captured while the library is initialised, which happens on the process's main thread.
const std::thread::id mainThreadId = std::this_thread::get_id();

std::mutex backendMutex;

std::shared_ptr<MainLoopBackend>& installedBackend()
{
    // Never destroyed: objects that go at exit may still queue work or read the clock.
    static auto* backend = new std::shared_ptr<MainLoopBackend>;
    return *backend;
}

// Returns a copy, so a backend replaced meanwhile lives on until the call using it returns.
std::shared_ptr<MainLoopBackend> currentBackend()
{
    std::lock_guard lock(backendMutex);
    auto& installed = installedBackend();
    if (!installed)
        installed = makeGLibMainLoop();
    return installed;
}

Timer schedule(double seconds, bool repeats, Task task)
{
    auto state = std::make_shared<TimerState>();
    currentBackend()->schedule(state, seconds, repeats, std::move(task));
    return Timer(state);
}

}  // namespace

void MainQueue::async(Task task)
{
    currentBackend()->post(std::move(task));
}

void MainQueue::sync(const Task& task)
{
    // A task run at once here goes ahead of tasks already queued.
    if (isMainThread()) {
        task();
        return;
    }
    std::mutex mutex;
    std::condition_variable ran;
    bool finished = false;
    currentBackend()->post([&] {
        task();
        // Notifying under the lock keeps the waiter from returning, and so destroying the
        // condition variable, before notify_one has finished.
        std::lock_guard lock(mutex);
        finished = true;
        ran.notify_one();
    });
    std::unique_lock lock(mutex);
    ran.wait(lock, [&] { return finished; });
}

Timer MainQueue::after(double seconds, Task task)
{
    return schedule(seconds, false, std::move(task));
}

Timer MainQueue::every(double seconds, Task task)
{
    return schedule(seconds, true, std::move(task));
}

bool MainQueue::runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    return currentBackend()->runUntil(done, timeoutSeconds);
}

void MainQueue::runUntilDone(const Task& work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        // Set before the empty task is posted: its dispatch makes the loop check done again, where
        // an idle loop could sleep on.
        done = true;
        async([] {});
    });
    runUntil([&] { return done.load(); });
    worker.join();
}

bool MainQueue::isMainThread()
{
    return std::this_thread::get_id() == mainThreadId;
}

double MainQueue::now()
{
    return currentBackend()->now();
}

std::shared_ptr<MainLoopBackend> MainQueue::backend()
{
    return currentBackend();
}

void MainQueue::useBackend(std::shared_ptr<MainLoopBackend> replacement)
{
    std::lock_guard lock(backendMutex);
    installedBackend() = std::move(replacement);
}

}  // namespace kit
