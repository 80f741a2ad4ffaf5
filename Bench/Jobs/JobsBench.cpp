// Our job system, lock-free queue and threaded ring buffer against the peers a user
// would pick instead, in the same run. Read the ratios, not the times.
//
// Dispatch: oneTBB pushes each task onto the scheduling thread's own deque and lets
// idle threads steal from its other end; its task group is one counter and one wait.
// Ours does the same with its own deques: BM_DispatchGroup_Talvo schedules the 256
// jobs as one group behind one fence, the shape of the peer's task group.
// BM_Dispatch_Talvo schedules each job as a group of its own with its own fence and
// waits for every fence, which the peer has no counterpart for: each job then costs a
// group (which holds the job's record), its trip to the thread that ran it and back
// to the pools, and a read of the fence's tag that thread wrote.
// Both sides use as many threads as processors the process may use: ours is the engine's
// job system as the bench main starts it (one worker per processor but one, and the
// main thread), the peer an arena of that many threads.
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/ThreadedRingBuffer.h"

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"
#include <boost/lockfree/queue.hpp>
#include <boost/lockfree/spsc_queue.hpp>
#include <omp.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
int Processors()
{
    return GetMachineProcessorCount();
}

// A small job body: enough arithmetic that the dispatch cost is visible but not all.
inline float Work(int i)
{
    float x = float(i);
    for (int k = 0; k < 64; ++k)
        x = x * 0.999f + 1.0f;
    return x;
}

const int kDispatchJobs = 256;

// The 256 jobs of a dispatch iteration: job i writes out[i].
struct DispatchJobs
{
    struct Ctx
    {
        float* out;
        int i;
    };
    std::vector<float> out = std::vector<float>(kDispatchJobs);
    std::vector<Ctx> ctx = std::vector<Ctx>(kDispatchJobs);
    std::vector<JobPair> jobs = std::vector<JobPair>(kDispatchJobs);

    DispatchJobs()
    {
        for (int i = 0; i < kDispatchJobs; ++i)
        {
            ctx[i] = Ctx{out.data(), i};
            jobs[i] = JobPair{&Run, &ctx[i]};
        }
    }
    static void Run(void* u)
    {
        Ctx* c = static_cast<Ctx*>(u);
        c->out[c->i] = Work(c->i);
    }
};

// Dispatch: many independent small jobs, each with its own fence, then wait for all.
void DispatchEachWithAFence(benchmark::State& state)
{
    DispatchJobs dispatch;
    std::vector<JobFence> fences(kDispatchJobs);
    for (auto _ : state)
    {
        for (int i = 0; i < kDispatchJobs; ++i)
            ScheduleJob(fences[i], dispatch.jobs[i].function, dispatch.jobs[i].userData, kJobGroupImmediate);
        for (JobFence& f : fences)
            SyncFence(f);
        benchmark::DoNotOptimize(dispatch.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDispatchJobs);
}

void BM_Dispatch_Talvo(benchmark::State& state)
{
    DispatchEachWithAFence(state);
}

// The same code again, for the spread of ours against ours in one process (the noise the
// ratio against the peer is read against).
void BM_Dispatch_TalvoCopy(benchmark::State& state)
{
    DispatchEachWithAFence(state);
}

// The same jobs as one group behind one fence.
void BM_DispatchGroup_Talvo(benchmark::State& state)
{
    DispatchJobs dispatch;
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleMultipleJobs(fence, dispatch.jobs.data(), kDispatchJobs, kJobGroupImmediate);
        SyncFence(fence);
        benchmark::DoNotOptimize(dispatch.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDispatchJobs);
}

void BM_Dispatch_TBB(benchmark::State& state)
{
    std::vector<float> out(kDispatchJobs);
    tbb::task_arena arena(Processors());
    for (auto _ : state)
    {
        arena.execute(
            [&]
            {
                tbb::task_group group;
                for (int i = 0; i < kDispatchJobs; ++i)
                    group.run([&out, i] { out[i] = Work(i); });
                group.wait();
            });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDispatchJobs);
}

void BM_Dispatch_OpenMP(benchmark::State& state)
{
    std::vector<float> out(kDispatchJobs);
    omp_set_num_threads(Processors());
    for (auto _ : state)
    {
#pragma omp parallel
#pragma omp single
        {
            for (int i = 0; i < kDispatchJobs; ++i)
            {
#pragma omp task firstprivate(i) shared(out)
                out[i] = Work(i);
            }
#pragma omp taskwait
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDispatchJobs);
}

const int kLoopCount = 1 << 18;

// Parallel loop over an array, cut into block ranges.
void BM_ParallelFor_Talvo(benchmark::State& state)
{
    std::vector<float> data(kLoopCount, 1.0f);
    BlockRange ranges[16];
    struct Ctx
    {
        float* data;
        BlockRange* ranges;
    } ctx{data.data(), ranges};
    for (auto _ : state)
    {
        int n = ConfigureBlockRangesWithMinIndices(ranges, kLoopCount, 1024);
        JobFence fence;
        ScheduleJobForEach(
            fence,
            [](void* u, unsigned index)
            {
                Ctx* c = static_cast<Ctx*>(u);
                const BlockRange& r = c->ranges[index];
                for (int64_t i = r.startIndex; i < r.startIndex + r.rangeSize; ++i)
                    c->data[i] = std::sqrt(c->data[i] + float(i));
            },
            &ctx, n, nullptr, kJobGroupImmediate);
        SyncFence(fence);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * kLoopCount);
}

void BM_ParallelFor_TBB(benchmark::State& state)
{
    std::vector<float> data(kLoopCount, 1.0f);
    tbb::task_arena arena(Processors());
    for (auto _ : state)
    {
        arena.execute(
            [&]
            {
                tbb::parallel_for(tbb::blocked_range<int>(0, kLoopCount, 1024),
                                  [&](const tbb::blocked_range<int>& r)
                                  {
                                      for (int i = r.begin(); i < r.end(); ++i)
                                          data[i] = std::sqrt(data[i] + float(i));
                                  });
            });
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * kLoopCount);
}

void BM_ParallelFor_OpenMP(benchmark::State& state)
{
    std::vector<float> data(kLoopCount, 1.0f);
    omp_set_num_threads(Processors());
    for (auto _ : state)
    {
        float* d = data.data();
#pragma omp parallel for schedule(static)
        for (int i = 0; i < kLoopCount; ++i)
            d[i] = std::sqrt(d[i] + float(i));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * kLoopCount);
}

const int kQueueItems = 200000;

// Two producers and two consumers moving integers through a lock-free queue.
void BM_Queue_Talvo(benchmark::State& state)
{
    AtomicQueue* queue = CreateAtomicQueue();
    AtomicNodePool pool;
    pool.Init(1024, kMemThread);
    for (auto _ : state)
    {
        std::atomic<int> consumed{0};
        std::vector<std::thread> threads;
        for (int p = 0; p < 2; ++p)
            threads.emplace_back(
                [&]
                {
                    for (int i = 0; i < kQueueItems / 2; ++i)
                    {
                        AtomicNode* node = pool.Get();
                        node->SetData(0, reinterpret_cast<void*>(uintptr_t(i)));
                        queue->Enqueue(node);
                    }
                });
        for (int c = 0; c < 2; ++c)
            threads.emplace_back(
                [&]
                {
                    while (consumed.load(std::memory_order_relaxed) < kQueueItems)
                    {
                        if (AtomicNode* node = queue->Dequeue())
                        {
                            benchmark::DoNotOptimize(node->Data(0));
                            pool.Put(node);
                            consumed.fetch_add(1, std::memory_order_relaxed);
                        }
                    }
                });
        for (std::thread& t : threads)
            t.join();
    }
    pool.Put(queue->Tail());
    queue->~AtomicQueue();
    TALVO_FREE(kMemThread, queue);
    pool.Destroy();
    state.SetItemsProcessed(state.iterations() * kQueueItems);
}

void BM_Queue_BoostLockfree(benchmark::State& state)
{
    boost::lockfree::queue<uint64_t> queue(1024);
    for (auto _ : state)
    {
        std::atomic<int> consumed{0};
        std::vector<std::thread> threads;
        for (int p = 0; p < 2; ++p)
            threads.emplace_back(
                [&]
                {
                    for (int i = 0; i < kQueueItems / 2; ++i)
                        queue.push(uint64_t(i));
                });
        for (int c = 0; c < 2; ++c)
            threads.emplace_back(
                [&]
                {
                    uint64_t value;
                    while (consumed.load(std::memory_order_relaxed) < kQueueItems)
                    {
                        if (queue.pop(value))
                        {
                            benchmark::DoNotOptimize(value);
                            consumed.fetch_add(1, std::memory_order_relaxed);
                        }
                    }
                });
        for (std::thread& t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * kQueueItems);
}

const int kRingValues = 1 << 20;
const int kValuesPerCommand = 16;

// One writer, one reader; the writer publishes after every command of 16 values.
void BM_Ring_Talvo(benchmark::State& state)
{
    for (auto _ : state)
    {
        ThreadedRingBuffer ring(ThreadedRingBuffer::kModeThreaded, 64 * 1024);
        std::thread writer(
            [&]
            {
                for (int i = 0; i < kRingValues; ++i)
                {
                    ring.WriteValue<uint32_t>(uint32_t(i));
                    if ((i + 1) % kValuesPerCommand == 0)
                        ring.PublishWritePosition();
                }
                ring.PublishWritePosition();
            });
        uint64_t sum = 0;
        for (int i = 0; i < kRingValues; ++i)
        {
            sum += ring.ReadValue<uint32_t>();
            if ((i + 1) % kValuesPerCommand == 0)
                ring.PublishReadPosition();
        }
        writer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRingValues);
}

void BM_Ring_BoostSpsc(benchmark::State& state)
{
    for (auto _ : state)
    {
        boost::lockfree::spsc_queue<uint32_t> queue(16 * 1024);
        std::thread writer(
            [&]
            {
                for (int i = 0; i < kRingValues; ++i)
                    while (!queue.push(uint32_t(i)))
                    {
                    }
            });
        uint64_t sum = 0;
        uint32_t value;
        for (int i = 0; i < kRingValues; ++i)
        {
            while (!queue.pop(value))
            {
            }
            sum += value;
        }
        writer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRingValues);
}
} // namespace

BENCHMARK(BM_Dispatch_Talvo)->UseRealTime();
BENCHMARK(BM_Dispatch_TalvoCopy)->UseRealTime();
BENCHMARK(BM_DispatchGroup_Talvo)->UseRealTime();
BENCHMARK(BM_Dispatch_TBB)->UseRealTime();
BENCHMARK(BM_Dispatch_OpenMP)->UseRealTime();
BENCHMARK(BM_ParallelFor_Talvo)->UseRealTime();
BENCHMARK(BM_ParallelFor_TBB)->UseRealTime();
BENCHMARK(BM_ParallelFor_OpenMP)->UseRealTime();
BENCHMARK(BM_Queue_Talvo)->UseRealTime();
BENCHMARK(BM_Queue_BoostLockfree)->UseRealTime();
BENCHMARK(BM_Ring_Talvo)->UseRealTime();
BENCHMARK(BM_Ring_BoostSpsc)->UseRealTime();

TALVO_BENCHMARK_MAIN();
