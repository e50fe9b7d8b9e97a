#pragma once

#include <functional>

#include "platform/foundation/MainQueue.h"

namespace kit::testing {

// How long a test waits for a state before it fails. Nothing a test waits for comes near it on a quiet
// machine; it is this generous for a slow, busy two-core machine and the sanitizers, and it stays well
// inside the time ctest gives a test (60 s for a unit test, 180 s end to end), so a wait that fails
// says so itself.
inline constexpr double waitBound = 30;

// Runs the real main queue until done() holds: whether it did within the bound. Waits on a manual test
// loop (ManualMainLoop, with its manual clock) and deliberate runs for a fixed time do not come here.
inline bool waitUntil(const std::function<bool()>& done)
{
    return MainQueue::runUntil(done, waitBound);
}

}  // namespace kit::testing
