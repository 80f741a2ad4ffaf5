#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Runtime/Core/Memory/MemoryManager.h"

// A long-running process has freed a large mapped block at some point, which raises
// glibc's mapping and trimming thresholds; a fresh one returns its heap top to the
// system after every large free, so whichever benchmark runs first pays page faults
// that later ones do not. Free one block of half the largest threshold glibc
// adapts to, so that every benchmark, ours and the peers, runs in the steady state.
inline void WarmUpSystemHeap()
{
    void* block = std::malloc(16 * 1024 * 1024);
    benchmark::DoNotOptimize(block);
    std::free(block);
}

// The entry of every benchmark program. The main thread's memory manager is set up
// first, as engine start-up does, so that engine containers are measured on the
// allocators they get in the player and not on the fallback heap that serves a
// process before set-up.
#define TALVO_BENCHMARK_MAIN()                                                                                       \
    int main(int argc, char** argv)                                                                                  \
    {                                                                                                                \
        WarmUpSystemHeap();                                                                                          \
        GetMemoryManager().ThreadInitialize(0);                                                                      \
        benchmark::Initialize(&argc, argv);                                                                          \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                      \
            return 1;                                                                                                \
        benchmark::RunSpecifiedBenchmarks();                                                                         \
        benchmark::Shutdown();                                                                                       \
        return 0;                                                                                                    \
    }                                                                                                                \
    int main(int, char**)
