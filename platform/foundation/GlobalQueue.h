#pragma once

#include "platform/foundation/Task.h"

namespace kit {

// Background work that may run in parallel, on a small pool of worker threads.
class GlobalQueue {
public:
    static void async(Task task);
    // At the process's end, before anything static is destroyed: runs what is queued, then stops the
    // workers and waits for them. A task queued afterwards runs at once on the caller's thread.
    static void finish();
};

}  // namespace kit
