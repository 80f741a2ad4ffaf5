#pragma once

#include <benchmark/benchmark.h>

#include "Runtime/Core/Memory/MemoryManager.h"

// Starts the engine as the player runs it, before any benchmark: the main thread's
// memory manager, the managed runtime with its collector, and the job system with a
// worker per processor the process may use. Engine code is then measured on the
// allocators, collector threads and workers it has in the player, whichever benchmark
// runs first. Idempotent; every program's main calls it through TALVO_BENCHMARK_MAIN().
void StartBenchEngine();

// Gives one benchmark a job system of its own for its life, in place of the player's
// one that StartBenchEngine() made, which is back when the scope ends: `processors`
// processors (1: no worker, jobs run where they are waited for), or none at all with
// kNoJobSystem (the engine's paths then run on the calling thread). A benchmark that
// destroyed the shared job system would change every benchmark run after it.
class BenchJobSystemScope
{
public:
    static constexpr int kNoJobSystem = -1;
    explicit BenchJobSystemScope(int processors);
    ~BenchJobSystemScope();
    BenchJobSystemScope(const BenchJobSystemScope&) = delete;
    BenchJobSystemScope& operator=(const BenchJobSystemScope&) = delete;
};

// Google Benchmark's entry, after StartBenchEngine().
int RunBenchmarkProgram(int argc, char** argv);

// The entry of every benchmark program (`TALVO_BENCHMARK_MAIN();` at file scope).
#define TALVO_BENCHMARK_MAIN()                                                                                       \
    int main(int argc, char** argv)                                                                                  \
    {                                                                                                                \
        return RunBenchmarkProgram(argc, argv);                                                                      \
    }                                                                                                                \
    int main(int, char**)
