// The render loops' record sort: records shaped like a forward pass entry (a pointer and
// two 32-bit words) under an opaque-style total order (state key, then distance bucket,
// then index), sorted by ParallelSort on the engine's job system against std::sort,
// oneTBB's parallel_sort and Boost.Sort's pdqsort and block_indirect_sort. Every side
// sorts a fresh copy of the same seeded set. Read ratios, not times.

#include "Bench/BenchMain.h"
#include "Runtime/Camera/RenderLoops/ParallelSort.h"
#include "Runtime/Core/Jobs/JobSystem.h"

#include <benchmark/benchmark.h>
#include <boost/sort/block_indirect_sort/block_indirect_sort.hpp>
#include <boost/sort/pdqsort/pdqsort.hpp>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace
{
struct BenchRecord
{
    const void* pass;
    uint32_t objectIndex;
    uint32_t packed;
};

struct ObjectKey
{
    uint32_t state;
    float distance;
};

std::vector<ObjectKey>& Objects()
{
    static std::vector<ObjectKey> objects;
    return objects;
}

struct RecordLess
{
    const ObjectKey* objects;
    bool operator()(const BenchRecord& a, const BenchRecord& b) const
    {
        const ObjectKey& oa = objects[a.objectIndex];
        const ObjectKey& ob = objects[b.objectIndex];
        if (oa.state != ob.state)
            return oa.state < ob.state;
        if ((a.packed & 0xFF) != (b.packed & 0xFF))
            return (a.packed & 0xFF) < (b.packed & 0xFF);
        if (oa.distance != ob.distance)
            return oa.distance > ob.distance;
        return a.objectIndex < b.objectIndex;
    }
};

const std::vector<BenchRecord>& Records(size_t count)
{
    static std::vector<BenchRecord> records;
    if (records.size() != count)
    {
        std::mt19937 random(1234);
        Objects().resize(count);
        records.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            Objects()[i] = ObjectKey{static_cast<uint32_t>(random() % 64), static_cast<float>(random() % 10000)};
            records[i] = BenchRecord{nullptr, static_cast<uint32_t>(i), static_cast<uint32_t>(random() % 3)};
        }
    }
    return records;
}

template <class SortFunction>
void RunSort(benchmark::State& state, SortFunction sort)
{
    const std::vector<BenchRecord>& source = Records(static_cast<size_t>(state.range(0)));
    std::vector<BenchRecord> work(source.size());
    const RecordLess less{Objects().data()};
    for (auto _ : state)
    {
        state.PauseTiming();
        work = source;
        state.ResumeTiming();
        sort(work, less);
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_ParallelSort_Ours(benchmark::State& state)
{
    if (!JobSystemExists())
        CreateJobSystem("Bench", "BenchWorker", 5);
    RunSort(state, [](std::vector<BenchRecord>& work, const RecordLess& less) {
        JobFence fence;
        ParallelSortAsync(work.data(), work.data() + work.size(), less, fence);
        SyncFence(fence);
    });
}

void BM_ParallelSort_StdSort(benchmark::State& state)
{
    RunSort(state, [](std::vector<BenchRecord>& work, const RecordLess& less) {
        std::sort(work.begin(), work.end(), less);
    });
}

void BM_ParallelSort_TBBParallelSort(benchmark::State& state)
{
    RunSort(state, [](std::vector<BenchRecord>& work, const RecordLess& less) {
        tbb::parallel_sort(work.begin(), work.end(), less);
    });
}

void BM_ParallelSort_BoostPdqsort(benchmark::State& state)
{
    RunSort(state, [](std::vector<BenchRecord>& work, const RecordLess& less) {
        boost::sort::pdqsort(work.begin(), work.end(), less);
    });
}

void BM_ParallelSort_BoostBlockIndirectSort(benchmark::State& state)
{
    // Five threads: the calling thread and the four the engine's sort may use.
    RunSort(state, [](std::vector<BenchRecord>& work, const RecordLess& less) {
        boost::sort::block_indirect_sort(work.begin(), work.end(), less, 5u);
    });
}
} // namespace

BENCHMARK(BM_ParallelSort_Ours)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_ParallelSort_StdSort)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_ParallelSort_TBBParallelSort)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_ParallelSort_BoostPdqsort)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_ParallelSort_BoostBlockIndirectSort)->Arg(10000)->Arg(100000)->UseRealTime();

TALVO_BENCHMARK_MAIN();
