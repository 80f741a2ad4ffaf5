#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// Google Benchmark's entry, after StartBenchEngine(). Unless the command line says
// `--talvo_aa_copies=false`, every benchmark registered with BENCHMARK,
// BENCHMARK_TEMPLATE or BENCHMARK_CAPTURE (below) also runs as an identical copy named
// "copy:" followed by its name, with the same settings, in the same process and, with
// random interleaving, in among the others: a benchmark against its own copy (an A/A
// pair) shows how far two figures of the same code differ in that run, the noise to
// read every ratio of the run against. scripts/bench-ratios.py reports both.
int RunBenchmarkProgram(int argc, char** argv);

namespace talvo_bench
{
using BenchmarkFunction = void (*)(benchmark::State&);

// What BENCHMARK returns in our programs: registers the benchmark at once and keeps
// every setting chained onto it, so that its copy gets the same ones. Only the settings
// below exist; a program that needs another adds it here.
class Registration
{
public:
    Registration(const char* name, BenchmarkFunction function);

    Registration* Arg(int64_t x);
    Registration* Args(const std::vector<int64_t>& args);
    Registration* ArgsProduct(const std::vector<std::vector<int64_t>>& lists);
    Registration* Range(int64_t start, int64_t limit);
    Registration* DenseRange(int64_t start, int64_t limit, int step = 1);
    Registration* RangeMultiplier(int multiplier);
    Registration* ArgName(const std::string& name);
    Registration* ArgNames(const std::vector<std::string>& names);
    Registration* Unit(benchmark::TimeUnit unit);
    Registration* UseRealTime();
    Registration* UseManualTime();
    Registration* MeasureProcessCPUTime();
    Registration* MinTime(double seconds);
    Registration* Iterations(benchmark::IterationCount count);
    Registration* Repetitions(int count);
    Registration* Threads(int count);
    Registration* Apply(void (*apply)(benchmark::internal::Benchmark*));
    Registration* Name(const std::string& name);

    // Registers the copies of every benchmark registered so far.
    static void RegisterCopies();

private:
    template <typename Setting>
    Registration* Keep(Setting setting);

    std::string m_Name;
    BenchmarkFunction m_Function;
    benchmark::internal::Benchmark* m_Benchmark;
    std::vector<std::function<void(benchmark::internal::Benchmark*)>> m_Settings;
};
} // namespace talvo_bench

// Google Benchmark's registration macros, through talvo_bench::Registration. The names
// and functions are the ones the library's own macros give.
#undef BENCHMARK
#undef BENCHMARK_TEMPLATE
#undef BENCHMARK_CAPTURE
#define TALVO_BENCH_CONCAT_(a, b) a##b
#define TALVO_BENCH_CONCAT(a, b) TALVO_BENCH_CONCAT_(a, b)
#define TALVO_BENCH_REGISTRATION                                                                                       \
    [[maybe_unused]] static ::talvo_bench::Registration* TALVO_BENCH_CONCAT(talvo_bench_registration_, __COUNTER__)
#define BENCHMARK(...) TALVO_BENCH_REGISTRATION = (new ::talvo_bench::Registration(#__VA_ARGS__, __VA_ARGS__))
#define BENCHMARK_TEMPLATE(n, ...)                                                                                   \
    TALVO_BENCH_REGISTRATION = (new ::talvo_bench::Registration(#n "<" #__VA_ARGS__ ">", n<__VA_ARGS__>))
#define BENCHMARK_CAPTURE(func, test_case_name, ...)                                                                 \
    TALVO_BENCH_REGISTRATION = (new ::talvo_bench::Registration(                                                     \
        #func "/" #test_case_name, [](::benchmark::State& st) { func(st, __VA_ARGS__); }))

// The entry of every benchmark program (`TALVO_BENCHMARK_MAIN();` at file scope).
#define TALVO_BENCHMARK_MAIN()                                                                                       \
    int main(int argc, char** argv)                                                                                  \
    {                                                                                                                \
        return RunBenchmarkProgram(argc, argv);                                                                      \
    }                                                                                                                \
    int main(int, char**)
