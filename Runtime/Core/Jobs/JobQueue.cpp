#include "Runtime/Core/Jobs/JobQueue.h"

#include "Platform/Threads/SizedThread.h"
#include "Runtime/Core/Jobs/JobPoolStats.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>
#include <sched.h>

namespace
{
struct RecordBatch;

// Process-wide recycling pools, shared by every queue. Everything ever allocated is
// also kept on a push-only list so that the last queue to go frees it all, even
// jobs and groups that were still queued at shutdown.
struct JobPools
{
    // Full batches of free records (see RecordCache), and batches with none.
    AtomicStack groupPool;
    AtomicStack infoPool;
    AtomicStack emptyBatches;
    std::atomic<RecordBatch*> allBatches{nullptr};
    std::atomic<JobGroup*> allGroups{nullptr};
    std::atomic<JobInfo*> allInfos{nullptr};
    std::atomic<JobGroupNode*> allNodes{nullptr};
    // Blocks on the four lists above, for callers that count heap blocks.
    std::atomic<size_t> blockCount{0};
};

JobPools* g_Pools = nullptr;
int g_PoolUsers = 0;
// Counts the sets of pools made so far; a per-thread cache from an earlier set holds
// nodes that were freed with it.
std::atomic<uint64_t> g_PoolGeneration{0};

Mutex& PoolMutex()
{
    static Mutex mutex;
    return mutex;
}

void AcquirePools()
{
    Mutex::AutoLock lock(PoolMutex());
    if (g_PoolUsers++ == 0)
    {
        g_Pools = new (TALVO_MALLOC_ALIGNED(kMemThread, sizeof(JobPools), 16)) JobPools();
        g_PoolGeneration.fetch_add(1, std::memory_order_release);
    }
}

void FreeBatches(RecordBatch* first);

void ReleasePools()
{
    Mutex::AutoLock lock(PoolMutex());
    if (--g_PoolUsers != 0)
        return;
    JobPools* pools = g_Pools;
    g_Pools = nullptr;
    for (JobGroup* g = pools->allGroups.load(); g != nullptr;)
    {
        JobGroup* next = g->allocNext;
        g->~JobGroup();
        TALVO_FREE(kMemThread, g);
        g = next;
    }
    for (JobInfo* j = pools->allInfos.load(); j != nullptr;)
    {
        JobInfo* next = j->allocNext;
        TALVO_FREE(kMemThread, j);
        j = next;
    }
    for (JobGroupNode* n = pools->allNodes.load(); n != nullptr;)
    {
        JobGroupNode* next = n->allocNext;
        TALVO_FREE(kMemThread, n);
        n = next;
    }
    FreeBatches(pools->allBatches.load());
    pools->~JobPools();
    TALVO_FREE(kMemThread, pools);
}

template <typename T>
void TrackAllocation(std::atomic<T*>& list, T* item)
{
    g_Pools->blockCount.fetch_add(1, std::memory_order_relaxed);
    T* head = list.load(std::memory_order_relaxed);
    do
    {
        item->allocNext = head;
    } while (!list.compare_exchange_weak(head, item, std::memory_order_release, std::memory_order_relaxed));
}

// The front of the two shared pools on each thread: a thread that schedules and runs
// jobs recycles and reuses its own groups and job infos without a locked instruction.
// A cache holds records by address in batches (a batch being used and at most one full
// batch beside it): freeing a record writes its address into the batch, a full batch
// goes to the shared pool whole (one push) and an empty cache takes a whole one (one
// pop), so a thread that schedules the jobs others finish touches the shared pool once
// per many jobs. As the addresses are in an array, not linked through the records, the
// records a thread hands out next are asked for well ahead: the thread that finished
// them wrote them last, and a thread scheduling many jobs would otherwise wait for each
// in turn. What a thread holds when it ends goes to the shared pool too. The records
// stay tracked by the pools, which free them all at the end.
const int kThreadCacheBatch = 128;
// How many records ahead of the one handed out a cache asks for: enough fetches in
// flight to cover a transfer from another processor's cache while the scheduler fills
// in the records before them.
const int kPrefetchAhead = 6;

struct alignas(64) RecordBatch
{
    AtomicNode node; // links the batches in the shared pools (first: see AtomicStack)
    int32_t count;
    RecordBatch* allocNext; // every batch ever made, so teardown frees them all
    void* records[kThreadCacheBatch];

    static RecordBatch* Of(AtomicNode* node) { return reinterpret_cast<RecordBatch*>(node); }
};

RecordBatch* AllocateBatch();
void ReleaseEmptyBatch(RecordBatch* batch);

// Asks for the lines of a record in the state for writing. Every x86-64 processor takes
// the instruction (older ones as a no-op).
template <class T>
inline void PrefetchForWrite(const T* record)
{
    const char* bytes = reinterpret_cast<const char*>(record);
    for (size_t offset = 0; offset < T::kHotBytes; offset += 64)
    {
#if defined(__x86_64__)
        __asm__ __volatile__("prefetchw %0" : : "m"(bytes[offset]));
#else
        __builtin_prefetch(bytes + offset, 1, 3);
#endif
    }
}

template <class T>
struct RecordCache
{
    // The batch records are handed out from and freed into, or null.
    RecordBatch* current = nullptr;
    // A full batch, or null.
    RecordBatch* full = nullptr;

    // Null when this cache and the shared pool are both empty.
    T* Pop(AtomicStack& pool)
    {
        if (current == nullptr || current->count == 0)
        {
            RecordBatch* next = full;
            full = nullptr;
            if (next == nullptr)
            {
                AtomicNode* entry = pool.Pop();
                if (entry == nullptr)
                    return nullptr;
                next = RecordBatch::Of(entry);
            }
            if (current != nullptr)
                ReleaseEmptyBatch(current);
            current = next;
            for (int i = 1; i <= kPrefetchAhead && i <= current->count; ++i)
                PrefetchForWrite(static_cast<T*>(current->records[current->count - i]));
        }
        const int index = --current->count;
        if (index >= kPrefetchAhead)
            PrefetchForWrite(static_cast<T*>(current->records[index - kPrefetchAhead]));
        return static_cast<T*>(current->records[index]);
    }
    void Push(T* record, AtomicStack& pool)
    {
        if (current == nullptr)
            current = AllocateBatch();
        else if (current->count == kThreadCacheBatch)
        {
            if (full != nullptr)
                pool.Push(&full->node);
            full = current;
            current = AllocateBatch();
        }
        current->records[current->count++] = record;
    }
    // Hands the whole cache to a shared pool.
    void SpillTo(AtomicStack& pool)
    {
        if (current != nullptr)
        {
            if (current->count > 0)
                pool.Push(&current->node);
            else
                ReleaseEmptyBatch(current);
        }
        if (full != nullptr)
            pool.Push(&full->node);
        current = nullptr;
        full = nullptr;
    }
};

struct ThreadJobCaches
{
    RecordCache<JobGroup> groups;
    RecordCache<JobInfo> infos;
    uint64_t generation = 0;

    // The caches of this thread, emptied first when they belong to pools that are gone.
    ThreadJobCaches& Current()
    {
        const uint64_t current = g_PoolGeneration.load(std::memory_order_acquire);
        if (generation != current)
        {
            groups = RecordCache<JobGroup>();
            infos = RecordCache<JobInfo>();
            generation = current;
        }
        return *this;
    }

    ~ThreadJobCaches()
    {
        Mutex::AutoLock lock(PoolMutex());
        if (g_Pools == nullptr || generation != g_PoolGeneration.load(std::memory_order_relaxed))
            return;
        groups.SpillTo(g_Pools->groupPool);
        infos.SpillTo(g_Pools->infoPool);
    }
};
thread_local ThreadJobCaches t_JobCaches;

RecordBatch* AllocateBatch()
{
    if (AtomicNode* node = g_Pools->emptyBatches.Pop())
        return RecordBatch::Of(node);
    RecordBatch* batch =
        new (TALVO_MALLOC_ALIGNED(kMemThread, sizeof(RecordBatch), alignof(RecordBatch))) RecordBatch();
    batch->count = 0;
    TrackAllocation(g_Pools->allBatches, batch);
    return batch;
}

void ReleaseEmptyBatch(RecordBatch* batch)
{
    g_Pools->emptyBatches.Push(&batch->node);
}

void FreeBatches(RecordBatch* first)
{
    for (RecordBatch* b = first; b != nullptr;)
    {
        RecordBatch* next = b->allocNext;
        b->~RecordBatch();
        TALVO_FREE(kMemThread, b);
        b = next;
    }
}

JobGroupNode* AllocateGroupNode()
{
    JobGroupNode* node = new (TALVO_MALLOC_ALIGNED(kMemThread, sizeof(JobGroupNode), 16)) JobGroupNode();
    TrackAllocation(g_Pools->allNodes, node);
    return node;
}

JobInfo* AllocateJobInfo()
{
    if (JobInfo* cached = t_JobCaches.Current().infos.Pop(g_Pools->infoPool))
        return cached;
    JobInfo* info = new (TALVO_MALLOC_ALIGNED(kMemThread, sizeof(JobInfo), alignof(JobInfo))) JobInfo();
    TrackAllocation(g_Pools->allInfos, info);
    return info;
}

void RecycleJobInfo(JobInfo* info)
{
    t_JobCaches.Current().infos.Push(info, g_Pools->infoPool);
}

// The first two lines of a group are the pair a one-job group uses.
const size_t kGroupAlignment = 128;

JobGroup* AllocateGroup()
{
    if (JobGroup* cached = t_JobCaches.Current().groups.Pop(g_Pools->groupPool))
        return cached;
    JobGroup* group = new (TALVO_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), kGroupAlignment)) JobGroup();
    group->list.Init();
    group->count.store(0);
    group->kind.store(0);
    group->dependencyTag.store(0);
    group->dependency.store(nullptr);
    group->lastJob.store(nullptr);
    group->combineFunc.store(nullptr);
    group->firstJob.Link(nullptr);
    group->firstJob.Set(nullptr, nullptr, 0);
    group->firstJob.group = group;
    group->firstJob.allocNext = nullptr;
    group->combineUserData.store(nullptr);
    group->mainThreadJobs.store(nullptr);
    JobGroupNode* carrier = AllocateGroupNode();
    carrier->node.SetData(0, group);
    group->node.store(&carrier->node, std::memory_order_relaxed);
    TrackAllocation(g_Pools->allGroups, group);
    return group;
}

void RecycleGroup(JobGroup* group)
{
    t_JobCaches.Current().groups.Push(group, g_Pools->groupPool);
}

AtomicQueue* CreateJobNodeQueue()
{
    return new (TALVO_MALLOC_ALIGNED(kMemThread, sizeof(AtomicQueue), 16)) AtomicQueue(&AllocateGroupNode()->node);
}

void DestroyJobNodeQueue(AtomicQueue* queue)
{
    // Its dummy is a tracked node, freed with the pools.
    queue->~AtomicQueue();
    TALVO_FREE(kMemThread, queue);
}

void WaiterSignal(void* userData)
{
    static_cast<Semaphore*>(userData)->Signal();
}

// The semaphore a waiting main thread sleeps on, made on first need.
struct WaiterHolder
{
    Semaphore* semaphore = nullptr;
    ~WaiterHolder() { delete semaphore; }
    Semaphore* Get()
    {
        if (semaphore == nullptr)
            semaphore = new Semaphore();
        return semaphore;
    }
};
thread_local WaiterHolder t_Waiter;

inline uint32_t TagOf(JobGroup* group)
{
    return static_cast<uint32_t>(group->list.Tag());
}

inline bool IsRealDependency(JobGroup* dependency, JobGroup* root)
{
    return dependency != nullptr && dependency != root;
}

const int kWaitSpinCount = 2000;
const int kWaitYieldCount = 64;
const int kWorkerPausePolls = 3;
// How long an idle worker polls (giving the processor up now and then) before it sleeps,
// between the two bounds: a wake-up through the semaphore costs the poster a system call
// and the job tens of microseconds or more on a loaded machine, so a worker whose jobs
// come a few microseconds apart should stay at hand; polling costs a processor, so one
// whose jobs come once a frame should sleep. Each worker learns from the gaps it sees
// between its jobs (WorkLoop). Back-to-back dispatch (Bench/Jobs) keeps its pace with
// 5 us as with 60; in the player's frame the gaps between bursts are mostly longer than
// any of these, so the polls after them found nothing nine times in ten.
const auto kWorkerMaxIdlePoll = std::chrono::microseconds(10);
const auto kWorkerMinIdlePoll = std::chrono::microseconds(0);
// A sleeping worker looks again after this long even without a wake-up. Schedulers do
// not pay for a full barrier on every push (see WakeWorkers), so in a rare interleaving a
// wake-up can be missed; this bounds what that costs, at a few microseconds of a sleeping
// worker's time a second.
const double kWorkerSleepBound = 0.05;

inline void Yield()
{
    AtomicWord::Relax();
}

// Which deque of which queue the calling thread owns: workers set it when they start.
struct JobSlot
{
    const JobQueue* queue = nullptr;
    int slot = -1;
};
thread_local JobSlot t_JobSlot;
// Its address tells threads apart for the main thread's deque.
thread_local char t_ThreadMark;
} // namespace

JobQueue::JobQueue(int workerCount, int firstProcessor, int flags, const char* queueName, const char* threadName)
    : m_WorkerCount(workerCount < 0 ? 0 : workerCount), m_Threads(nullptr), m_FirstProcessor(firstProcessor),
      m_WakeCount(0), m_WakeMax(static_cast<uint64_t>(workerCount < 0 ? 0 : workerCount)), m_QuitMode(0),
      m_QueueName(queueName), m_ThreadName(threadName)
{
    AcquirePools();
    m_JobStack = CreateAtomicStack();
    m_DequeCount = m_WorkerCount + 1;
    m_Deques = static_cast<Deque*>(TALVO_MALLOC_ALIGNED(kMemThread, sizeof(Deque) * m_DequeCount, alignof(Deque)));
    for (int i = 0; i < m_DequeCount; ++i)
        new (&m_Deques[i]) Deque();
    m_MainSlotOwner.store(0, std::memory_order_relaxed);
    m_NextWorkerSlot.store(0, std::memory_order_relaxed);
    m_LazyQueue = CreateJobNodeQueue();
    m_MainThreadQueue = CreateJobNodeQueue();
    m_RootGroup = CreateJobGroup(0, JobFence());
    m_RootFenceTag = static_cast<int32_t>(TagOf(m_RootGroup) + 2);

    if (m_WorkerCount > 0)
    {
        m_Threads = new Thread[m_WorkerCount];
        for (int i = 0; i < m_WorkerCount; ++i)
        {
            m_Threads[i].SetName(m_ThreadName);
            // Jobs measured 24 KiB deep; the physics kit's work runs here too.
            m_Threads[i].Run(&JobQueue::WorkLoop, this, platform::BuildStackSize(256 * 1024), GetProcessorMask(i));
        }
    }
}

JobQueue::~JobQueue()
{
    Shutdown(1);
    RecycleGroup(m_RootGroup);
    DestroyJobNodeQueue(m_LazyQueue);
    DestroyJobNodeQueue(m_MainThreadQueue);
    DestroyAtomicStack(m_JobStack);
    for (int i = 0; i < m_DequeCount; ++i)
        m_Deques[i].~Deque();
    TALVO_FREE(kMemThread, m_Deques);
    ReleasePools();
}

int JobQueue::GetProcessorMask(int worker) const
{
    if (m_FirstProcessor < 0)
        return -1;
    return static_cast<int>(1u << ((m_FirstProcessor + worker) % 32));
}

void JobQueue::Shutdown(int quitMode)
{
    int32_t expected = 0;
    if (!m_QuitMode.compare_exchange_strong(expected, quitMode))
        return;
    WakeWorkers(m_WorkerCount);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].WaitForExit(true);
    delete[] m_Threads;
    m_Threads = nullptr;
    while (ExecuteMainThreadJob())
    {
    }
}

void JobQueue::SetThreadPriority(int priority)
{
    for (int i = 0; m_Threads != nullptr && i < m_WorkerCount; ++i)
        m_Threads[i].SetPriority(priority);
}

JobGroup* JobQueue::CreateJobGroup(uint32_t jobCount, const JobFence& dependency)
{
    JobGroup* group = AllocateGroup();
    JobGroup* dep = IsRealDependency(dependency.group, m_RootGroup) ? dependency.group : nullptr;
    group->dependency.store(dep, std::memory_order_relaxed);
    group->dependencyTag.store(dep != nullptr ? dependency.tag : 0, std::memory_order_relaxed);
    group->combineFunc.store(nullptr, std::memory_order_relaxed);
    group->kind.store(0, std::memory_order_relaxed);
    // A free group's word is complete (even tag, no list): no other thread can change
    // it, so it is set without an exchange. The fields are published to other threads
    // by the locked instruction that hands the group or its jobs out.
    uint64_t tag = group->list.Tag();
    if (jobCount == 0)
    {
        group->count.store(0, std::memory_order_relaxed);
        group->lastJob.store(nullptr, std::memory_order_relaxed);
        group->list.StoreUnshared(nullptr, tag);
        return group;
    }
    // The first job is the group's own record; the rest come from the pools.
    JobInfo* first = &group->firstJob;
    first->Set(nullptr, nullptr, 0);
    first->Link(nullptr);
    JobInfo* previous = first;
    for (uint32_t i = 1; i < jobCount; ++i)
    {
        JobInfo* job = AllocateJobInfo();
        job->group = group;
        job->Set(nullptr, nullptr, 0);
        job->Link(nullptr);
        previous->Link(job);
        previous = job;
    }
    group->lastJob.store(previous, std::memory_order_relaxed);
    group->count.store(jobCount, std::memory_order_relaxed);
    group->list.StoreUnshared(first, tag);
    return group;
}

JobGroup* JobQueue::CreateForEachGroup(JobForEachFunc function, void* userData, uint32_t count, JobFunc combine,
                                       const JobFence& dependency)
{
    // Many indices: one record for all of them, the group's own, as a run that the
    // threads running it split as they go (see ExecuteJob); the count is still one per
    // index. Few (a parallel loop's block ranges, each a large job): a record each, all
    // runnable at once, as the threads that wake find them.
    const uint32_t grain = ForEachGrain(count);
    JobGroup* group = CreateJobGroup(grain > 1 ? 1 : count, dependency);
    if (grain > 1)
    {
        JobInfo* job = FirstJob(group);
        job->Set(reinterpret_cast<void*>(function), userData, kJobIndexForEachBit);
        job->SetRun(count, grain);
        group->count.store(count, std::memory_order_relaxed);
    }
    else
    {
        uint32_t index = 0;
        for (JobInfo* job = FirstJob(group); job != nullptr; job = static_cast<JobInfo*>(job->Next()), ++index)
            job->Set(reinterpret_cast<void*>(function), userData, index | kJobIndexForEachBit);
    }
    if (combine != nullptr && count > 0)
    {
        group->combineFunc.store(combine, std::memory_order_relaxed);
        group->combineUserData.store(userData, std::memory_order_relaxed);
        group->count.fetch_add(1);
    }
    return group;
}

uint32_t JobQueue::ForEachGrain(uint32_t count) const
{
    // About eight runs per thread: few enough that each run's trip through a deque and
    // its drop of the group's count are paid for many indices, enough that a thread
    // that is held up (another program took its processor) leaves its share to others.
    if (m_WorkerCount == 0)
        return count;
    const uint32_t runs = 8u * static_cast<uint32_t>(m_WorkerCount + 1);
    return std::max<uint32_t>(1, count / runs);
}

uint32_t JobQueue::SplitRun(JobInfo* job, uint32_t first, uint32_t length)
{
    const uint32_t grain = job->runGrain;
    void* function = job->Function();
    void* userData = job->UserData();
    JobGroup* group = job->group;
    // The upper halves go where idle threads steal the oldest first: the largest run is
    // the first stolen, and the thief splits it in turn.
    while (length > grain && length > 1)
    {
        const uint32_t upper = length / 2;
        length -= upper;
        JobInfo* rest = AllocateJobInfo();
        rest->group = group;
        rest->Set(function, userData, (first + length) | kJobIndexForEachBit);
        rest->SetRun(upper, grain);
        rest->Link(nullptr);
        PushRunnable(rest, rest);
        WakeWorkers(1);
    }
    return length;
}

int JobQueue::OwnSlot()
{
    if (t_JobSlot.queue == this)
        return t_JobSlot.slot;
    const uintptr_t mark = reinterpret_cast<uintptr_t>(&t_ThreadMark);
    uintptr_t owner = m_MainSlotOwner.load(std::memory_order_relaxed);
    if (owner == mark)
        return m_WorkerCount;
    if (owner == 0 && IsMainThread() && m_MainSlotOwner.compare_exchange_strong(owner, mark))
        return m_WorkerCount;
    return -1;
}

int JobQueue::PushRunnable(AtomicNode* first, AtomicNode* last)
{
    int count = 0;
    const int slot = OwnSlot();
    AtomicNode* node = first;
    if (slot >= 0)
    {
        Deque& deque = m_Deques[slot];
        for (;;)
        {
            // Read the link first: once pushed the job may run and be recycled.
            AtomicNode* next = node == last ? nullptr : node->Next();
            if (!deque.Push(static_cast<JobInfo*>(node)))
                break;
            ++count;
            if (next == nullptr)
                return count;
            node = next;
        }
    }
    // No deque of its own, or it is full: the rest goes to the shared stack in one step.
    for (AtomicNode* n = node; n != last; n = n->Next())
        ++count;
    m_JobStack->PushAll(node, last);
    return count + 1;
}

JobInfo* JobQueue::TakeJob(int slot)
{
    if (slot >= 0)
    {
        if (JobInfo* job = m_Deques[slot].Pop())
            return job;
    }
    if (AtomicNode* node = m_JobStack->Pop())
        return static_cast<JobInfo*>(node);
    // Steal the oldest job of another thread, starting after our own deque so that
    // thieves spread over their victims.
    const int start = slot >= 0 ? slot + 1 : 0;
    for (int i = 0; i < m_DequeCount; ++i)
    {
        int victim = start + i;
        if (victim >= m_DequeCount)
            victim -= m_DequeCount;
        if (victim == slot)
            continue;
        Deque& deque = m_Deques[victim];
        while (!deque.LooksEmpty())
        {
            // A thread with a deque of its own takes a batch, runs the oldest and keeps
            // the rest where others can steal them in turn; any other thread takes one.
            JobInfo* batch[Deque::kMaxSteal];
            const int taken = deque.StealBatch(batch, slot >= 0 ? Deque::kMaxSteal : 1);
            if (taken > 0)
            {
                for (int k = 1; k < taken; ++k)
                    __builtin_prefetch(batch[k]);
                for (int k = 1; k < taken; ++k)
                {
                    if (!m_Deques[slot].Push(batch[k]))
                        m_JobStack->Push(batch[k]);
                }
                return batch[0];
            }
            // Another thief took it: let the winner and the owner have the line for
            // a moment instead of all losers retrying the exchange at once.
            Yield();
        }
    }
    return nullptr;
}

void JobQueue::PushJobs(AtomicNode* first, AtomicNode* last, int count)
{
    if (first == nullptr)
        return;
    PushRunnable(first, last);
    WakeWorkers(count);
}

JobFence JobQueue::ScheduleGroup(JobGroup* group, int32_t kind, bool callerWaits)
{
    if (group->lastJob.load(std::memory_order_relaxed) == nullptr)
    {
        // Nothing to run: hand the group straight back to the pool.
        RecycleGroup(group);
        return JobFence();
    }
    // The caller made the group and has not handed it out: nobody else writes it.
    uint64_t tag;
    AtomicNode* first = group->list.LoadUnshared(tag);
    JobFence fence{group, static_cast<int32_t>(static_cast<uint32_t>(tag) + 2)};
    uint32_t count = group->count.load(std::memory_order_relaxed);
    int jobs = static_cast<int>(count - (group->combineFunc.load(std::memory_order_relaxed) != nullptr ? 1 : 0));
    const int wakeups = callerWaits ? jobs - 1 : jobs;
    group->kind.store(kind, std::memory_order_relaxed);
    AtomicNode* last = group->lastJob.load(std::memory_order_relaxed);

    if (kind == kJobGroupImmediate)
    {
        group->list.StoreUnshared(nullptr, tag + 1);
        JobGroup* dependency = group->dependency.load(std::memory_order_relaxed);
        if (IsRealDependency(dependency, m_RootGroup))
            ChainBehindDependency(group, first, last);
        else
            PushRunnable(first, last);
        WakeWorkers(wakeups);
        return fence;
    }

    group->count.fetch_add(kJobGroupQueueFlag);
    if (kind == kJobGroupMainThread)
    {
        // Marked as started at once so that dependents attach to its list and are
        // released when the main thread has run it.
        group->mainThreadJobs.store(static_cast<JobInfo*>(first), std::memory_order_relaxed);
        group->list.StoreUnshared(nullptr, tag + 1);
        AtomicNode* node = group->node.load(std::memory_order_relaxed);
        node->SetData(0, group);
        m_MainThreadQueue->Enqueue(node);
        return fence;
    }
    AtomicNode* node = group->node.load(std::memory_order_relaxed);
    node->SetData(0, group);
    m_LazyQueue->Enqueue(node);
    WakeWorkers(wakeups);
    return fence;
}

void JobQueue::KickLazyGroups(AtomicNode* firstNode, AtomicNode* lastNode, int jobCount)
{
    m_LazyQueue->EnqueueAll(firstNode, lastNode);
    WakeWorkers(jobCount);
}

void JobQueue::ChainBehindDependency(JobGroup* group, AtomicNode* first, AtomicNode* last)
{
    JobGroup* dependency = group->dependency.load(std::memory_order_relaxed);
    uint32_t fenceTag = static_cast<uint32_t>(group->dependencyTag.load(std::memory_order_relaxed));
    while (IsRealDependency(dependency, m_RootGroup))
    {
        uint64_t tag;
        AtomicNode* head = dependency->list.Load(tag);
        uint32_t tag32 = static_cast<uint32_t>(tag);
        if (tag32 == fenceTag - 2)
        {
            AtomicNode* claimed = head != nullptr ? dependency->list.Claim(head, tag) : nullptr;
            if (claimed != nullptr)
            {
                // The dependency's jobs are ours to place now; ours wait on its list.
                if (!dependency->list.Add(first, last, tag + 1))
                    PushRunnable(first, last);
                first = claimed;
                last = dependency->lastJob.load(std::memory_order_relaxed);
                JobGroup* next = dependency->dependency.load(std::memory_order_relaxed);
                fenceTag = static_cast<uint32_t>(dependency->dependencyTag.load(std::memory_order_relaxed));
                dependency = next;
                continue;
            }
            if (dependency->list.Add(first, last, tag + 1))
                return;
            break;
        }
        if (tag32 == fenceTag - 1)
        {
            if (dependency->list.Add(first, last, tag))
                return;
            // It completed meanwhile: the jobs may run.
        }
        break;
    }
    PushRunnable(first, last);
}

void JobQueue::HelpDependency(JobGroup* dependency, int32_t fenceTag32)
{
    uint32_t fenceTag = static_cast<uint32_t>(fenceTag32);
    if (TagOf(dependency) == fenceTag - 2 && dependency->kind.load(std::memory_order_relaxed) != kJobGroupMainThread)
    {
        uint64_t tag;
        AtomicNode* head = dependency->list.Load(tag);
        if (static_cast<uint32_t>(tag) == fenceTag - 2 && StartGroup(dependency, head, tag, 1, true) > 0)
            return;
    }
    const int slot = OwnSlot();
    while (TagOf(dependency) == fenceTag - 1)
    {
        JobInfo* job = TakeJob(slot);
        if (job == nullptr)
        {
            Yield();
            continue;
        }
        JobGroup* ranGroup = nullptr;
        if (RunPoppedJob(job, &ranGroup) > 0 && ranGroup == dependency)
            return;
    }
}

int JobQueue::RunPoppedJob(JobInfo* job, JobGroup** groupOut)
{
    JobGroup* group = job->group;
    if (groupOut != nullptr)
        *groupOut = group;
    // A job on the stack belongs to a started group: its fence tag is the current + 1.
    return ExecuteJob(job, TagOf(group) + 1, 1);
}

int JobQueue::ExecuteJob(JobInfo* job, uint32_t completionTag, uint32_t removal)
{
    JobGroup* group = job->group;
    JobGroup* dependency = group->dependency.load(std::memory_order_relaxed);
    if (IsRealDependency(dependency, m_RootGroup))
        HelpDependency(dependency, group->dependencyTag.load(std::memory_order_relaxed));

    uint32_t indexWord = job->IndexWord();
    if (indexWord & kJobIndexForEachBit)
    {
        const uint32_t first = indexWord & ~kJobIndexForEachBit;
        uint32_t length = job->runLength;
        // A main-thread group's indices all run on the main thread.
        if (length > job->runGrain && group->kind.load(std::memory_order_relaxed) != kJobGroupMainThread)
            length = SplitRun(job, first, length);
        JobForEachFunc function = reinterpret_cast<JobForEachFunc>(job->Function());
        void* userData = job->UserData();
        for (uint32_t i = first; i < first + length; ++i)
            function(userData, i);
        // The count drops by every index of the run at once.
        removal += length - 1;
    }
    else
        reinterpret_cast<JobFunc>(job->Function())(job->UserData());

    JobFunc combine = group->combineFunc.load(std::memory_order_relaxed);
    // Decided before the count drops: once it is 0 the group, and with it its own job
    // record, may be reused by another thread.
    const bool ownRecord = job == &group->firstJob;
    uint32_t remaining = group->count.fetch_sub(removal) - removal;
    int result = 0;
    if ((remaining & ~kJobGroupQueueFlag) == 1 && combine != nullptr)
    {
        // Only the thread that finished the last job sees 1 with a combine pending;
        // the pending combine keeps the group from being reused meanwhile.
        combine(group->combineUserData.load(std::memory_order_relaxed));
        remaining = group->count.fetch_sub(1) - 1;
    }
    if ((remaining & ~kJobGroupQueueFlag) == 0)
    {
        AtomicNode* chain = group->list.Clear(completionTag);
        AtomicNode* jobsFirst = nullptr;
        AtomicNode* jobsLast = nullptr;
        int jobCount = 0;
        while (chain != nullptr)
        {
            AtomicNode* next = chain->Next();
            JobInfo* info = static_cast<JobInfo*>(chain);
            if (info->Function() == reinterpret_cast<void*>(&WaiterSignal))
            {
                WaiterSignal(info->UserData());
                RecycleJobInfo(info);
            }
            else
            {
                info->Link(nullptr);
                if (jobsLast != nullptr)
                    jobsLast->Link(info);
                else
                    jobsFirst = info;
                jobsLast = info;
                ++jobCount;
            }
            chain = next;
        }
        PushJobs(jobsFirst, jobsLast, jobCount);
        // Whoever brings the full count (queue flag included) to 0 recycles the group.
        if (remaining == 0)
            RecycleGroup(group);
        result = 1;
    }
    if (!ownRecord)
        RecycleJobInfo(job);
    return result;
}

void JobQueue::DropQueueFlag(JobGroup* group)
{
    uint32_t now = group->count.fetch_add(kJobGroupQueueFlag) + kJobGroupQueueFlag;
    if (now == 0)
    {
        // Every job already finished; the completer may still be publishing the tag.
        while ((TagOf(group) & 1) != 0)
            Yield();
        RecycleGroup(group);
    }
}

int JobQueue::StartGroup(JobGroup* group, AtomicNode* head, uint64_t tag, uint32_t removal, bool runFirst)
{
    AtomicNode* claimed = head != nullptr ? group->list.Claim(head, tag) : nullptr;
    if (claimed != nullptr)
    {
        AtomicNode* last = group->lastJob.load(std::memory_order_relaxed);
        if (IsRealDependency(group->dependency.load(std::memory_order_relaxed), m_RootGroup) || !runFirst)
        {
            ChainBehindDependency(group, claimed, last);
        }
        else if (claimed == last)
        {
            ExecuteJob(static_cast<JobInfo*>(claimed), static_cast<uint32_t>(tag) + 2, removal);
            return 1;
        }
        else
        {
            AtomicNode* rest = claimed->Next();
            int restCount = 0;
            for (AtomicNode* n = rest; n != nullptr && n != last; n = n->Next())
                ++restCount;
            PushJobs(rest, last, restCount + 1);
            ExecuteJob(static_cast<JobInfo*>(claimed), static_cast<uint32_t>(tag) + 2, removal);
            return -1;
        }
    }
    if (removal & kJobGroupQueueFlag)
        DropQueueFlag(group);
    return 0;
}

bool JobQueue::StartQueuedGroup()
{
    AtomicNode* node = m_LazyQueue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = static_cast<JobGroup*>(node->Data(0));
    group->node.store(node, std::memory_order_relaxed);
    uint64_t tag;
    AtomicNode* head = group->list.Load(tag);
    if (head != nullptr && (tag & 1) == 0)
        StartGroup(group, head, tag, 1 | kJobGroupQueueFlag, true);
    else
        DropQueueFlag(group);
    return true;
}

void JobQueue::ReleaseQueuedGroup()
{
    AtomicNode* node = m_LazyQueue->Dequeue();
    if (node == nullptr)
        return;
    JobGroup* group = static_cast<JobGroup*>(node->Data(0));
    group->node.store(node, std::memory_order_relaxed);
    uint64_t tag;
    AtomicNode* head = group->list.Load(tag);
    if (head != nullptr && (tag & 1) == 0)
    {
        AtomicNode* claimed = group->list.Claim(head, tag);
        if (claimed != nullptr)
            ChainBehindDependency(group, claimed, group->lastJob.load(std::memory_order_relaxed));
    }
    DropQueueFlag(group);
}

bool JobQueue::ExecuteMainThreadJob()
{
    AtomicNode* node = m_MainThreadQueue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = static_cast<JobGroup*>(node->Data(0));
    group->node.store(node, std::memory_order_relaxed);
    JobInfo* job = group->mainThreadJobs.exchange(nullptr, std::memory_order_relaxed);
    // The group was marked started when scheduled: its fence tag is the current + 1.
    uint32_t completionTag = TagOf(group) + 1;
    group->count.fetch_add(kJobGroupQueueFlag);
    while (job != nullptr)
    {
        JobInfo* next = static_cast<JobInfo*>(job->Next());
        bool last = job == group->lastJob.load(std::memory_order_relaxed);
        ExecuteJob(job, completionTag, 1);
        if (last)
            break;
        job = next;
    }
    return true;
}

bool JobQueue::ExecuteOneJob()
{
    if (JobInfo* job = TakeJob(OwnSlot()))
    {
        RunPoppedJob(job, nullptr);
        return true;
    }
    return StartQueuedGroup();
}

bool JobQueue::AddWaiter(JobGroup* group, uint32_t runningTag, Semaphore* waiter)
{
    JobInfo* node = AllocateJobInfo();
    node->Set(reinterpret_cast<void*>(&WaiterSignal), waiter, 0);
    node->group = nullptr;
    node->Link(nullptr);
    uint64_t tag = group->list.Tag();
    if (static_cast<uint32_t>(tag) == runningTag && group->list.Add(node, node, tag))
        return true;
    RecycleJobInfo(node);
    return false;
}

void JobQueue::WaitForJobGroup(JobGroup* group, int32_t fenceTag32, bool runMainThreadJobs)
{
    uint32_t fenceTag = static_cast<uint32_t>(fenceTag32);
    // Most fences are done by the time they are waited for: one read of the tag and
    // out. Short, so that a caller syncing many fences has their reads in flight at
    // once instead of one after another.
    if (IsGroupDone(group, fenceTag32))
    {
        if (m_WorkerCount == 0)
            ReleaseQueuedGroup();
        return;
    }
    bool mainThread = IsMainThread();
    const int slot = OwnSlot();
    {
        if (TagOf(group) == fenceTag - 2 && group->kind.load(std::memory_order_relaxed) != kJobGroupMainThread)
        {
            uint64_t tag;
            AtomicNode* head = group->list.Load(tag);
            if (static_cast<uint32_t>(tag) == fenceTag - 2)
                StartGroup(group, head, tag, 1, true);
        }
        if (group->kind.load(std::memory_order_relaxed) == kJobGroupMainThread)
        {
            while (!IsGroupDone(group, fenceTag32))
            {
                if (mainThread)
                {
                    if (!ExecuteMainThreadJob() && !ExecuteOneJob())
                        Yield();
                    continue;
                }
                JobInfo* job = TakeJob(slot);
                if (job == nullptr)
                {
                    Yield();
                    continue;
                }
                JobGroup* ranGroup = nullptr;
                if (RunPoppedJob(job, &ranGroup) > 0 && ranGroup == group)
                    break;
            }
        }
        int spins = 0;
        while (TagOf(group) == fenceTag - 1)
        {
            if (mainThread && runMainThreadJobs)
                ExecuteMainThreadJob();
            JobInfo* job = TakeJob(slot);
            if (job != nullptr)
            {
                JobGroup* ranGroup = nullptr;
                if (RunPoppedJob(job, &ranGroup) > 0 && ranGroup == group)
                    break;
                continue;
            }
            if (!mainThread)
            {
                Yield();
                continue;
            }
            // Work the group may depend on could sit in the main-thread queue; run it
            // rather than sleep on it.
            if (ExecuteMainThreadJob())
                continue;
            if (m_WorkerCount == 0 && StartQueuedGroup())
                continue;
            // Short jobs usually finish within a few hundred pauses; sleeping costs
            // two system calls and a context switch, so poll briefly first, then
            // give the processor up between polls in case the job's thread shares it.
            if (spins < kWaitSpinCount + kWaitYieldCount)
            {
                if (++spins <= kWaitSpinCount)
                    Yield();
                else
                    sched_yield();
                continue;
            }
            spins = 0;
            Semaphore* waiter = t_Waiter.Get();
            if (AddWaiter(group, fenceTag - 1, waiter))
                waiter->WaitForSignal();
        }
    }
    if (m_WorkerCount == 0)
        ReleaseQueuedGroup();
}

void JobQueue::WakeWorkers(int count)
{
    if (count <= 0 || m_WorkerCount == 0)
        return;
    // Every worker already holds a wake-up (none sleeps, and each that tries to will look
    // for work again first): nothing to do. A plain read, not a locked one: a locked
    // instruction here waited, on every push, for the stores of the job just made to
    // reach the other processors. In the rare case that this read is ordered before the
    // push and the last wake-ups are taken meanwhile by workers that then miss the job,
    // the job waits for its scheduler to run it, the next wake-up or the sleepers' bound.
    int32_t current = m_WakeCount.load(std::memory_order_relaxed);
    if (current >= static_cast<int32_t>(m_WakeMax))
        return;
    int64_t target;
    for (;;)
    {
        // Signed bound: wake as many sleepers as there is new work for, not all of
        // them, so one scheduled job does not send every worker through a futex.
        target = std::min<int64_t>(static_cast<int64_t>(current) + count, static_cast<int64_t>(m_WakeMax));
        if (target == current)
            return;
        if (m_WakeCount.compare_exchange_weak(current, static_cast<int32_t>(target)))
            break;
    }
    for (int64_t value = current; value < target; ++value)
    {
        if (value < 0)
            m_WakeSemaphore.Signal();
    }
}

void JobQueue::WaitForWakeup()
{
    int32_t current = m_WakeCount.load();
    for (;;)
    {
        if (current == INT32_MIN + 1 || current == INT32_MIN)
            return;
        if (m_WakeCount.compare_exchange_weak(current, current - 1))
            break;
    }
    if (current <= 0 && !m_WakeSemaphore.TimedWaitForSignal(kWorkerSleepBound))
    {
        // No wake-up within the bound: stop counting as a sleeper, unless a waker has
        // counted this sleep already, whose signal is then on its way and taken here.
        int32_t now = m_WakeCount.load();
        while (now < 0 && !m_WakeCount.compare_exchange_weak(now, now + 1))
        {
        }
        if (now >= 0)
            m_WakeSemaphore.WaitForSignal();
    }
    AtomicWord::FullBarrier();
}

void* JobQueue::WorkLoop(void* userData)
{
    JobQueue* queue = static_cast<JobQueue*>(userData);
    const int slot = queue->m_NextWorkerSlot.fetch_add(1);
    t_JobSlot = JobSlot{queue, slot};
    using Clock = std::chrono::steady_clock;
    int idlePolls = 0;
    // Since when this worker has found nothing (polling or asleep); unset while it works.
    bool idle = false;
    Clock::time_point idleSince;
    Clock::time_point pollSince;
    std::chrono::nanoseconds pollTime = kWorkerMaxIdlePoll;
    // Set by a wake-up, cleared by the search after it.
    bool woken = false;
    while (queue->m_QuitMode.load() != 1)
    {
        bool found = false;
        if (JobInfo* job = queue->TakeJob(slot))
        {
            queue->RunPoppedJob(job, nullptr);
            found = true;
        }
        else if (queue->StartQueuedGroup())
        {
            found = true;
        }
        const bool searchAfterWakeup = woken;
        woken = false;
        if (found)
        {
            if (idle)
            {
                // Work came after this long without any, asleep or not: a gap that a poll
                // could have bridged makes the next poll long enough for it, a longer one
                // halves it.
                const std::chrono::nanoseconds gap = Clock::now() - idleSince;
                if (gap <= kWorkerMaxIdlePoll)
                    pollTime = std::min<std::chrono::nanoseconds>(std::max(pollTime, gap * 2), kWorkerMaxIdlePoll);
                else
                    pollTime = std::max<std::chrono::nanoseconds>(pollTime / 2, kWorkerMinIdlePoll);
            }
            idle = false;
            idlePolls = 0;
            continue;
        }
        if (queue->m_QuitMode.load() == 2)
            break;
        // Woken and nothing to take: the work this wake-up was for went to another
        // thread (mostly the one that made it, waiting on its fence). In the frame the
        // wake-ups that find nothing outnumber the ones that do, and a poll after them
        // almost never finds work: sleep again at once.
        if (searchAfterWakeup)
        {
            queue->WaitForWakeup();
            woken = true;
            continue;
        }
        if (!idle)
        {
            idle = true;
            idleSince = Clock::now();
        }
        // Work tends to come in bursts: poll a little before going through the
        // semaphore. First a few polls with pauses that double, then polls that give the
        // processor up now and then, so that an idle worker sharing a processor with a
        // busy thread lets it run, for as long as this worker's poll time.
        if (idlePolls < kWorkerPausePolls)
        {
            ++idlePolls;
            for (int i = 0; i < (1 << idlePolls); ++i)
                Yield();
            if (idlePolls == kWorkerPausePolls)
                pollSince = Clock::now();
            continue;
        }
        if (Clock::now() - pollSince < pollTime)
        {
            if ((++idlePolls & 15) == 0)
                sched_yield();
            else
                for (int i = 0; i < 64; ++i)
                    Yield();
            continue;
        }
        idlePolls = 0;
        // Every push wakes a sleeper or leaves a wake-up behind, so sleeping here
        // cannot miss work made runnable after the search above (but see WakeWorkers).
        queue->WaitForWakeup();
        woken = true;
    }
    t_JobSlot = JobSlot();
    return nullptr;
}

int JobQueue::GetSleepingWorkerCount() const
{
    const int32_t count = m_WakeCount.load();
    return count < 0 ? -count : 0;
}

Thread* JobQueue::GetWorkerThread(int worker) const
{
    return m_Threads != nullptr && worker >= 0 && worker < m_WorkerCount ? &m_Threads[worker] : nullptr;
}

size_t GetJobPoolBlockCount()
{
    Mutex::AutoLock lock(PoolMutex());
    return g_Pools != nullptr ? g_Pools->blockCount.load(std::memory_order_relaxed) : 0;
}
