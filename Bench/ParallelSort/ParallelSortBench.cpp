// The render loops' record sort: records shaped like a forward pass entry (a pointer and
// two 32-bit words) under an opaque-style total order (state key, then distance bucket,
// then index), sorted by ParallelSort on the engine's job system against std::sort,
// oneTBB's parallel_sort and Boost.Sort's pdqsort and block_indirect_sort. Every side
// sorts a fresh copy of the same seeded set. Read ratios, not times.
//
// The light pre-pass and deferred shading orders run the same way over 10,000 and 100,000
// RenderObjectData records with the loops' own comparators (PrePassObjectLess,
// DeferredObjectLess) and real materials, ParallelSort against std::sort and oneTBB's
// parallel_sort.

#include "Bench/BenchMain.h"
#include "Runtime/Camera/RenderLoops/ParallelSort.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <benchmark/benchmark.h>
#include <boost/sort/block_indirect_sort/block_indirect_sort.hpp>
#include <boost/sort/pdqsort/pdqsort.hpp>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace
{
// The comparator reads objectIndex, which points into the table from Objects, and the low byte of
// packed, which is the distance bucket. The pass pointer stays null and is never compared; it
// gives the record its size, 16 bytes with 64-bit pointers, which is what the sorts have to move.
struct BenchRecord
{
    const void* pass;
    uint32_t objectIndex;
    uint32_t packed;
};

// Kept apart from the records, so each comparison follows two indices into this table and pays for
// those reads as well as for the compare.
struct ObjectKey
{
    uint32_t state;
    float distance;
};

// Shared by Records, which fills it, and RunSort, which hands its address to the comparator.
std::vector<ObjectKey>& Objects()
{
    static std::vector<ObjectKey> objects;
    return objects;
}

struct RecordLess
{
    // Borrowed from Objects, so it holds only until that table is resized for another count.
    const ObjectKey* objects;
    bool operator()(const BenchRecord& a, const BenchRecord& b) const
    {
        const ObjectKey& oa = objects[a.objectIndex];
        const ObjectKey& ob = objects[b.objectIndex];
        if (oa.state != ob.state)
            return oa.state < ob.state;
        if ((a.packed & 0xFF) != (b.packed & 0xFF))
            return (a.packed & 0xFF) < (b.packed & 0xFF);
        // Within a bucket the larger distance comes first: with equal state and bucket, 700 sorts
        // before 300.
        if (oa.distance != ob.distance)
            return oa.distance > ob.distance;
        // Indices are unique, so no two records compare equal. That makes the result the same for
        // every algorithm, stable or not.
        return a.objectIndex < b.objectIndex;
    }
};

// Builds the records and their key table together, and only when the count changes. The generator
// is seeded anew each time, so going back to an earlier count gives the same data again. The
// returned reference is to shared storage that the next different count overwrites.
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
            // 64 states over 10,000 records leave about 156 to a state, so comparisons often go
            // past the first key. The bucket on the next line is drawn on its own, from 0 to 2,
            // and is not derived from the distance.
            Objects()[i] = ObjectKey{static_cast<uint32_t>(random() % 64), static_cast<float>(random() % 10000)};
            records[i] = BenchRecord{nullptr, static_cast<uint32_t>(i), static_cast<uint32_t>(random() % 3)};
        }
    }
    return records;
}

// Sorts a fresh copy of source in every iteration; only the sort is timed.
template <class Record, class Less, class SortFunction>
void RunSortOf(benchmark::State& state, const std::vector<Record>& source, const Less& less, SortFunction sort)
{
    std::vector<Record> work(source.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        // Without this copy, every iteration after the first would sort data already in order. The
        // assignment reuses the storage allocated before the loop.
        work = source;
        state.ResumeTiming();
        sort(work, less);
        benchmark::DoNotOptimize(work.data());
    }
}

template <class SortFunction>
void RunSort(benchmark::State& state, SortFunction sort)
{
    // Must come before the table's address is taken below, since building the records may move the
    // table.
    const std::vector<BenchRecord>& source = Records(static_cast<size_t>(state.range(0)));
    RunSortOf(state, source, RecordLess{Objects().data()}, sort);
}

void BM_ParallelSort_Ours(benchmark::State& state)
{
    // Created on first use, before the timed loop, and shared by later benchmarks; the check keeps
    // a second one from being made.
    if (!JobSystemExists())
        CreateJobSystem("Talvo Job System", "Worker Thread");
    RunSort(state, [](std::vector<BenchRecord>& work, const RecordLess& less) {
        JobFence fence;
        ParallelSortAsync(work.data(), work.data() + work.size(), less, fence);
        // ParallelSortAsync may return before the work is done. Waiting here puts the whole sort
        // inside the timed region and keeps the records and the comparator alive until the jobs
        // have finished with them.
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
    // As many threads as the engine's sort may use: the calling thread and the workers.
    RunSort(state, [](std::vector<BenchRecord>& work, const RecordLess& less) {
        boost::sort::block_indirect_sort(work.begin(), work.end(), less,
                                         static_cast<uint32_t>(GetMachineProcessorCount()));
    });
}

// A frame's opaque objects as the lighting paths sort them: a few sorting keys and queues,
// distances over several float exponents (the distance buckets), a few lightmaps and static
// batches, sixteen materials and ties broken by distance and secondary order.
const std::vector<RenderObjectData>& ObjectRecords(size_t count)
{
    static std::vector<Talvo::Material*> materials;
    static std::vector<RenderObjectData> records;
    // Runs once per process, as the materials are kept for good and reused by every record set.
    // The class callbacks are registered before the engine classes are initialized, and the
    // materials can be created only after that.
    if (materials.empty())
    {
        InitializeObjectModel();
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        RegisterClassCallbacks(Shader::kClassID, &RegisterShaderClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Talvo::Material::kClassID, &RegisterMaterialClass, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RunClassInitCallbacks();
        for (int i = 0; i < 16; ++i)
            materials.push_back(Talvo::Material::CreateMaterialObject(0, kMemBaseObject));
    }
    if (records.size() != count)
    {
        std::mt19937 random(4321);
        // Fields not set below keep their value-initialized state, equal in all records, so they
        // cannot affect the order.
        records.assign(count, RenderObjectData{});
        for (RenderObjectData& record : records)
        {
            record.material = materials[random() % materials.size()];
            // The multiplication binds to the remainder, so the queue is either 2000 or 2450.
            record.queueIndex = static_cast<int16_t>(2000 + random() % 2 * 450);
            record.sortingKey = random() % 4;
            record.lightmapIndices[0] = static_cast<uint16_t>(random() % 3);
            // The same in every record, so only the first lightmap index tells them apart.
            record.lightmapIndices[1] = 0xFFFF;
            // About a quarter of the records get a batch from 1 to 6; the rest share 0.
            record.staticBatchIndex = static_cast<int32_t>(random() % 4 == 0 ? random() % 6 + 1 : 0);
            // A mantissa from 1 up to 1.999 scaled by 2^0 to 2^7 spreads the magnitudes from 1 to
            // just under 256 over eight exponents. A mantissa of 1.5 with exponent 3 gives a sort
            // distance of -12 and a view depth of 12.
            record.sortDistance = -std::ldexp(1.0f + static_cast<float>(random() % 1000) / 1000.0f,
                                              static_cast<int>(random() % 8));
            record.viewDepth = -record.sortDistance;
            record.secondaryOrder = static_cast<uint16_t>(random() % 4);
        }
    }
    return records;
}

template <class Less, class SortFunction>
void RunObjectSort(benchmark::State& state, const Less& less, SortFunction sort)
{
    RunSortOf(state, ObjectRecords(static_cast<size_t>(state.range(0))), less, sort);
}

template <class Less>
void SortOurs(std::vector<RenderObjectData>& work, const Less& less)
{
    if (!JobSystemExists())
        CreateJobSystem("Talvo Job System", "Worker Thread");
    JobFence fence;
    ParallelSortAsync(work.data(), work.data() + work.size(), less, fence);
    // The jobs work on the caller's vector and comparator, so the function must not return before
    // they are done.
    SyncFence(fence);
}

template <class Less>
void SortStd(std::vector<RenderObjectData>& work, const Less& less)
{
    std::sort(work.begin(), work.end(), less);
}

template <class Less>
void SortTBB(std::vector<RenderObjectData>& work, const Less& less)
{
    tbb::parallel_sort(work.begin(), work.end(), less);
}

void BM_PrePassOrder_Ours(benchmark::State& state)
{
    // The template argument is spelled out because RunObjectSort cannot deduce its function type
    // from the bare name of a template. All three pre-pass benchmarks build the same comparator,
    // so only the algorithm differs.
    RunObjectSort(state, PrePassObjectLess{true}, &SortOurs<PrePassObjectLess>);
}

void BM_PrePassOrder_StdSort(benchmark::State& state)
{
    RunObjectSort(state, PrePassObjectLess{true}, &SortStd<PrePassObjectLess>);
}

void BM_PrePassOrder_TBBParallelSort(benchmark::State& state)
{
    RunObjectSort(state, PrePassObjectLess{true}, &SortTBB<PrePassObjectLess>);
}

void BM_DeferredOrder_Ours(benchmark::State& state)
{
    // Uses the same cached records as the pre-pass benchmarks, so the two orders are measured on
    // identical input.
    RunObjectSort(state, DeferredObjectLess{true}, &SortOurs<DeferredObjectLess>);
}

void BM_DeferredOrder_StdSort(benchmark::State& state)
{
    RunObjectSort(state, DeferredObjectLess{true}, &SortStd<DeferredObjectLess>);
}

void BM_DeferredOrder_TBBParallelSort(benchmark::State& state)
{
    RunObjectSort(state, DeferredObjectLess{true}, &SortTBB<DeferredObjectLess>);
}
} // namespace

// Wall-clock time is needed because the parallel sorts do much of their work on other threads,
// which the main thread's CPU time would miss. Each benchmark switches from 10,000 to 100,000
// records, which rebuilds the shared set; the fixed seed keeps it the same for all of them.
BENCHMARK(BM_PrePassOrder_Ours)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_PrePassOrder_StdSort)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_PrePassOrder_TBBParallelSort)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_DeferredOrder_Ours)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_DeferredOrder_StdSort)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_DeferredOrder_TBBParallelSort)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_ParallelSort_Ours)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_ParallelSort_StdSort)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_ParallelSort_TBBParallelSort)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_ParallelSort_BoostPdqsort)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_ParallelSort_BoostBlockIndirectSort)->Arg(10000)->Arg(100000)->UseRealTime();

TALVO_BENCHMARK_MAIN();
