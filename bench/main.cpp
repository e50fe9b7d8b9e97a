#include <benchmark/benchmark.h>

#include "platform/render/CairoGraphicsBackend.h"

// Google Benchmark's own main, after installing the program's graphics backend.
int main(int argc, char** argv)
{
    kit::CairoGraphicsBackend::install();
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
