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
// The rows against what a user would reach for instead: BM_Independent_* hands the same
// 256 bodies to ours in one call (one group, one fence), to oneTBB's parallel_for over
// their indices and to a plain pool of std::threads with one locked queue; BM_ForEach_*
// is the for-each over 256 indices against parallel_for; BM_IndependentLoaded_* is the
// dispatch against oneTBB's task group while other processes spin on the same processors
// (BusyProcesses), where the ratio's spread over processes is part of the result.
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

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The same 256 bodies as a user would hand them to oneTBB: one parallel_for over their
// indices, the library cutting the range into tasks as it sees idle threads.
void BM_Independent_TBBParallelFor(benchmark::State& state)
{
    DispatchJobs dispatch;
    tbb::task_arena arena(Processors());
    for (auto _ : state)
    {
        arena.execute(
            [&]
            {
                tbb::parallel_for(0, kDispatchJobs,
                                  [&](int i) { dispatch.jobs[i].function(dispatch.jobs[i].userData); });
            });
        benchmark::DoNotOptimize(dispatch.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDispatchJobs);
}

// The pool a user writes in an afternoon: one queue behind a mutex, workers asleep on a
// condition variable, the caller pushing every job under one lock, waking them all and
// running jobs from the same queue until it is empty, then waiting for the last to finish.
// As many threads as ours: a worker per processor but one, and the caller.
class PlainThreadPool
{
public:
    explicit PlainThreadPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_Threads.emplace_back([this] { WorkLoop(); });
    }
    ~PlainThreadPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Work.notify_all();
        for (std::thread& t : m_Threads)
            t.join();
    }
    void RunAll(const JobPair* jobs, int count)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (int i = 0; i < count; ++i)
                m_Queue.push_back(jobs[i]);
            m_Unfinished += count;
        }
        m_Work.notify_all();
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (!m_Queue.empty())
        {
            JobPair job = m_Queue.front();
            m_Queue.pop_front();
            lock.unlock();
            job.function(job.userData);
            lock.lock();
            --m_Unfinished;
        }
        m_Done.wait(lock, [this] { return m_Unfinished == 0; });
    }

private:
    void WorkLoop()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Work.wait(lock, [this] { return m_Quit || !m_Queue.empty(); });
            if (m_Quit)
                return;
            JobPair job = m_Queue.front();
            m_Queue.pop_front();
            lock.unlock();
            job.function(job.userData);
            lock.lock();
            if (--m_Unfinished == 0)
                m_Done.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Work;
    std::condition_variable m_Done;
    std::deque<JobPair> m_Queue;
    int m_Unfinished = 0;
    bool m_Quit = false;
    std::vector<std::thread> m_Threads;
};

void BM_Independent_PlainPool(benchmark::State& state)
{
    DispatchJobs dispatch;
    PlainThreadPool pool(std::max(0, Processors() - 1));
    for (auto _ : state)
    {
        pool.RunAll(dispatch.jobs.data(), kDispatchJobs);
        benchmark::DoNotOptimize(dispatch.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDispatchJobs);
}

// 256 independent jobs handed to the engine in one call, behind one fence.
void BM_Independent_Talvo(benchmark::State& state)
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

// Other programs busy on the same processors for as long as it lives: `count` child
// processes (they inherit the pinning) that spin until they are stopped. A scheduler
// that spins without giving the processor up, or that sleeps and needs several wake-ups
// to get going, loses most here.
class BusyProcesses
{
public:
    explicit BusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const pid_t child = fork();
            if (child == 0)
            {
                // Only plain arithmetic here: the parent's other threads (and any lock
                // they held) did not come along.
                volatile uint64_t sink = 0;
                for (;;)
                    sink = sink * 3 + 1;
            }
            if (child > 0)
                m_Children.push_back(child);
        }
    }
    ~BusyProcesses()
    {
        for (pid_t child : m_Children)
            kill(child, SIGKILL);
        for (pid_t child : m_Children)
            waitpid(child, nullptr, 0);
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

private:
    std::vector<pid_t> m_Children;
};

// Arg: the busy processes beside the benchmark (half the processors in the rows).
int BusyCount()
{
    return std::max(1, Processors() / 2);
}

void BM_IndependentLoaded_Talvo(benchmark::State& state)
{
    DispatchJobs dispatch;
    BusyProcesses busy(BusyCount());
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleMultipleJobs(fence, dispatch.jobs.data(), kDispatchJobs, kJobGroupImmediate);
        SyncFence(fence);
        benchmark::DoNotOptimize(dispatch.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDispatchJobs);
}

void BM_IndependentLoaded_TBB(benchmark::State& state)
{
    DispatchJobs dispatch;
    tbb::task_arena arena(Processors());
    BusyProcesses busy(BusyCount());
    for (auto _ : state)
    {
        arena.execute(
            [&]
            {
                tbb::task_group group;
                for (int i = 0; i < kDispatchJobs; ++i)
                    group.run([&dispatch, i] { dispatch.jobs[i].function(dispatch.jobs[i].userData); });
                group.wait();
            });
        benchmark::DoNotOptimize(dispatch.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDispatchJobs);
}

// A for-each over the same 256 bodies: function(userData, i), one call per index.
void ForEachBody(void* userData, unsigned index)
{
    static_cast<float*>(userData)[index] = Work(static_cast<int>(index));
}

void BM_ForEach_Talvo(benchmark::State& state)
{
    std::vector<float> out(kDispatchJobs);
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &ForEachBody, out.data(), kDispatchJobs, nullptr, kJobGroupImmediate);
        SyncFence(fence);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kDispatchJobs);
}

void BM_ForEach_TBBParallelFor(benchmark::State& state)
{
    std::vector<float> out(kDispatchJobs);
    tbb::task_arena arena(Processors());
    for (auto _ : state)
    {
        arena.execute([&] { tbb::parallel_for(0, kDispatchJobs, [&](int i) { ForEachBody(out.data(), unsigned(i)); }); });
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
BENCHMARK(BM_Independent_Talvo)->UseRealTime();
BENCHMARK(BM_Independent_TBBParallelFor)->UseRealTime();
BENCHMARK(BM_Independent_PlainPool)->UseRealTime();
BENCHMARK(BM_IndependentLoaded_Talvo)->UseRealTime();
BENCHMARK(BM_IndependentLoaded_TBB)->UseRealTime();
BENCHMARK(BM_ForEach_Talvo)->UseRealTime();
BENCHMARK(BM_ForEach_TBBParallelFor)->UseRealTime();
BENCHMARK(BM_ParallelFor_Talvo)->UseRealTime();
BENCHMARK(BM_ParallelFor_TBB)->UseRealTime();
BENCHMARK(BM_ParallelFor_OpenMP)->UseRealTime();
BENCHMARK(BM_Queue_Talvo)->UseRealTime();
BENCHMARK(BM_Queue_BoostLockfree)->UseRealTime();
BENCHMARK(BM_Ring_Talvo)->UseRealTime();
BENCHMARK(BM_Ring_BoostSpsc)->UseRealTime();

TALVO_BENCHMARK_MAIN();
