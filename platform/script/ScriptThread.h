#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/foundation/Task.h"

namespace kit {

// The thread the bundle's script context lives on: a GLib main context and loop of its own, made the
// thread's default context so that timers and the script engine's own housekeeping run here too.
// Owned by its bridge. Tasks posted from any thread run here one at a time, in posting order; a burst
// of posts wakes the thread once.
class ScriptThread {
public:
    static std::shared_ptr<ScriptThread> create(std::string name);
    // Stops the thread (see stop()).
    ~ScriptThread();
    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;

    // Any thread. Dropped once the thread is stopping.
    void async(Task task);
    // Any thread, this one included. Runs `last` on the thread after every task already posted, then
    // ends the loop; later posts are dropped. Waits for the thread to end, except on the thread
    // itself, where it lets the thread finish the task it is in and end by itself.
    void stop(Task last = {});
    bool isCurrent() const;

private:
    struct Loop;
    explicit ScriptThread(std::string name);

    std::shared_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace kit
