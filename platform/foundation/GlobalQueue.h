#pragma once

#include "platform/foundation/Task.h"

namespace kit {

// Background work that may run in parallel, on a small pool of worker threads.
class GlobalQueue {
public:
    static void async(Task task);
};

}  // namespace kit
