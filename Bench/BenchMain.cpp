#include "Bench/BenchMain.h"

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
const char* const kJobQueueName = "Talvo Job System";
const char* const kJobThreadName = "Worker Thread";

// A long-running process has freed a large mapped block at some point, which raises
// glibc's mapping and trimming thresholds; a fresh one returns its heap top to the
// system after every large free, so whichever benchmark runs first pays page faults
// that later ones do not. Free one block of half the largest threshold glibc
// adapts to, so that every benchmark, ours and the peers, runs in the steady state.
void WarmUpSystemHeap()
{
    void* block = std::malloc(16 * 1024 * 1024);
    benchmark::DoNotOptimize(block);
    std::free(block);
}
} // namespace

void StartBenchEngine()
{
    WarmUpSystemHeap();
    // Engine containers get the allocators they have in the player, not the fallback
    // heap that serves a process before set-up.
    GetMemoryManager().ThreadInitialize(0);
    // The collector's marker threads exist from here on, as they do in the player,
    // whether or not a benchmark allocates managed objects.
    aot::InitOptions options;
    aot::Initialize(options);
    // The player's job system: one processor per CPU of the process's affinity, so a
    // pinned run gets as many workers as it has cores.
    CreateJobSystem(kJobQueueName, kJobThreadName);
}

BenchJobSystemScope::BenchJobSystemScope(int processors)
{
    DestroyJobSystem();
    if (processors != kNoJobSystem)
        CreateJobSystem(kJobQueueName, kJobThreadName, processors);
}

BenchJobSystemScope::~BenchJobSystemScope()
{
    DestroyJobSystem();
    CreateJobSystem(kJobQueueName, kJobThreadName);
}

int RunBenchmarkProgram(int argc, char** argv)
{
    StartBenchEngine();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The engine stays up to the end: the programs' static worlds are destroyed after
    // main returns and may still free through the allocators or wait on jobs.
    return 0;
}
