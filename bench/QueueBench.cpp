#include <benchmark/benchmark.h>

#include "platform/foundation/MainQueue.h"

// Cost of one hop to the main thread and back through GLib's loop.
static void MainQueueAsyncRoundTrip(benchmark::State& state)
{
    for (auto _ : state) {
        bool ran = false;
        kit::MainQueue::async([&] { ran = true; });
        kit::MainQueue::runUntil([&] { return ran; });
    }
}
BENCHMARK(MainQueueAsyncRoundTrip);
