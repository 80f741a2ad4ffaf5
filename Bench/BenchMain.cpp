#include "Bench/BenchMain.h"

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

namespace talvo_bench
{
namespace
{
const char* const kCopyPrefix = "copy:";
const char* const kCopiesFlag = "--talvo_aa_copies=";

std::vector<Registration*>& Registrations()
{
    static std::vector<Registration*> registrations;
    return registrations;
}
} // namespace

Registration::Registration(const char* name, BenchmarkFunction function)
    : m_Name(name), m_Function(function), m_Benchmark(benchmark::RegisterBenchmark(name, function))
{
    Registrations().push_back(this);
}

template <typename Setting>
Registration* Registration::Keep(Setting setting)
{
    setting(m_Benchmark);
    m_Settings.emplace_back(setting);
    return this;
}

Registration* Registration::Arg(int64_t x)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->Arg(x); });
}
Registration* Registration::Args(const std::vector<int64_t>& args)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->Args(args); });
}
Registration* Registration::ArgsProduct(const std::vector<std::vector<int64_t>>& lists)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->ArgsProduct(lists); });
}
Registration* Registration::Range(int64_t start, int64_t limit)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->Range(start, limit); });
}
Registration* Registration::DenseRange(int64_t start, int64_t limit, int step)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->DenseRange(start, limit, step); });
}
Registration* Registration::RangeMultiplier(int multiplier)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->RangeMultiplier(multiplier); });
}
Registration* Registration::ArgName(const std::string& name)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->ArgName(name); });
}
Registration* Registration::ArgNames(const std::vector<std::string>& names)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->ArgNames(names); });
}
Registration* Registration::Unit(benchmark::TimeUnit unit)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->Unit(unit); });
}
Registration* Registration::UseRealTime()
{
    return Keep([](benchmark::internal::Benchmark* b) { b->UseRealTime(); });
}
Registration* Registration::UseManualTime()
{
    return Keep([](benchmark::internal::Benchmark* b) { b->UseManualTime(); });
}
Registration* Registration::MeasureProcessCPUTime()
{
    return Keep([](benchmark::internal::Benchmark* b) { b->MeasureProcessCPUTime(); });
}
Registration* Registration::MinTime(double seconds)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->MinTime(seconds); });
}
Registration* Registration::Iterations(benchmark::IterationCount count)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->Iterations(count); });
}
Registration* Registration::Repetitions(int count)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->Repetitions(count); });
}
Registration* Registration::Threads(int count)
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->Threads(count); });
}
Registration* Registration::Apply(void (*apply)(benchmark::internal::Benchmark*))
{
    return Keep([=](benchmark::internal::Benchmark* b) { b->Apply(apply); });
}
Registration* Registration::Name(const std::string& name)
{
    // The copy's name is set when the copy is made.
    m_Benchmark->Name(name);
    m_Name = name;
    return this;
}

void Registration::RegisterCopies()
{
    for (const Registration* original : Registrations())
    {
        const std::string name = kCopyPrefix + original->m_Name;
        benchmark::internal::Benchmark* copy = benchmark::RegisterBenchmark(name.c_str(), original->m_Function);
        for (const auto& setting : original->m_Settings)
            setting(copy);
    }
}
} // namespace talvo_bench

int RunBenchmarkProgram(int argc, char** argv)
{
    StartBenchEngine();
    // Our own flag goes before Google Benchmark reads the others.
    bool copies = true;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], talvo_bench::kCopiesFlag, std::strlen(talvo_bench::kCopiesFlag)) == 0)
            copies = std::strcmp(argv[i] + std::strlen(talvo_bench::kCopiesFlag), "false") != 0;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (copies)
        talvo_bench::Registration::RegisterCopies();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The engine stays up to the end: the programs' static worlds are destroyed after
    // main returns and may still free through the allocators or wait on jobs.
    return 0;
}
