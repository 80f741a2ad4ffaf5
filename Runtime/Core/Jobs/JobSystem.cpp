/*
 * Wraps one process-wide JobQueue in free functions that turn plain callbacks into job groups and
 * hand back fences. A single job is passed on as an array of one pair, and a long array becomes a
 * for-each group, so both end in the same scheduling call. Scheduling functions first wait for
 * whatever their output fence still covers, then overwrite it. A combined fence borrows the group
 * pointer of a JobFence for its own block until it is ended, so fences are tested for that state
 * before being treated as groups. CreateJobSystem has to run before anything is scheduled.
 */
#include "Runtime/Core/Jobs/JobSystem.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <sched.h>
#include <unistd.h>

namespace
{
// A plain pointer without locking: creating or destroying the queue must not overlap with other
// calls here.
JobQueue* g_JobQueue = nullptr;
// SetJobSystemWorkerCount's choice; negative: by the processors.
int g_ChosenWorkerCount = -1;

// Marks a fence that holds an open combined-fence block instead of a group.
const int32_t kCombinedFenceTag = INT32_MIN;

struct CombinedFenceEntry
{
    JobGroup* group;
    int32_t tag;
};

// The three ints take 12 bytes and the alignment rounds the header up to 16, so the entries placed
// right behind it start at an address fit for their pointers.
struct alignas(16) CombinedFenceBlock
{
    int32_t capacity;
    // Not atomic, so calls that add to the same combined fence must not overlap.
    int32_t count;
    int32_t ended;
    CombinedFenceEntry* Entries() { return reinterpret_cast<CombinedFenceEntry*>(this + 1); }
};

bool IsOpenCombinedFence(const JobFence& fence)
{
    return fence.group != nullptr && fence.tag == kCombinedFenceTag;
}

// An open combined fence counts as pending, so it is ended and waited for here, which also gets
// its block freed. Overwriting it directly would lose the block.
void SyncIfPending(JobFence& fence)
{
    if (!IsFenceDone(fence))
        SyncFence(fence);
    fence = JobFence();
}

// The two masked bits are options of this layer, not part of the group kind, so they are removed
// before the rest is passed as the kind.
JobFence ScheduleGroupOnGlobalQueue(JobGroup* group, int32_t flags)
{
    return GetJobQueue().ScheduleGroup(group, flags & ~(kJobFlagNoDefaultDependency | kJobFlagCallerWaits),
                                       (flags & kJobFlagCallerWaits) != 0);
}

// A copy of the pairs of one ScheduleMultipleJobs call (label TempJobAlloc).
struct alignas(16) PairRun
{
    JobPair* Pairs() { return reinterpret_cast<JobPair*>(this + 1); }
};
static_assert(sizeof(PairRun) % alignof(JobPair) == 0, "the pairs follow the header");

// Below this many jobs each keeps a record of its own: the copy would cost more than the
// runs save.
const int kPairRunMinimum = 8;

// The for-each index selects the pair, so each index runs a different function with its own user
// data.
void RunPairAt(void* userData, unsigned index)
{
    const JobPair& pair = static_cast<PairRun*>(userData)->Pairs()[index];
    pair.function(pair.userData);
}

// The combine step receives the same pointer as the iterations, which is the allocated block
// itself.
void FreePairRun(void* userData)
{
    TALVO_FREE(kMemTempJobAlloc, userData);
}

// Body of the job that EndCombinedJobFence schedules. It owns the block by then: the fence no
// longer points to it, so it is freed here after the last wait.
void WaitForCombinedEntries(void* userData)
{
    CombinedFenceBlock* block = static_cast<CombinedFenceBlock*>(userData);
    for (int32_t i = 0; i < block->count; ++i)
        GetJobQueue().WaitForJobGroup(block->Entries()[i].group, block->Entries()[i].tag, false);
    TALVO_FREE(kMemTempJobAlloc, block);
}
} // namespace

// The processors this process may run on: a process confined to a few of them (a
// container, taskset) that started a worker per processor of the machine would have
// its idle workers take the time its busy ones need. Asked once.
int GetMachineProcessorCount()
{
    static const int s_Count = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        long count = 0;
        // Fails where the kernel's processor mask is larger than cpu_set_t; count then stays 0 and
        // the number of online processors is used instead.
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            count = CPU_COUNT(&set);
        if (count < 1)
            count = sysconf(_SC_NPROCESSORS_ONLN);
        return count < 1 ? 1 : static_cast<int>(std::min<long>(count, INT_MAX));
    }();
    return s_Count;
}

int JobWorkerCountForProcessors(int processorCount)
{
    // 8 processors give 7 workers, 200 give 128, and 1 gives none, in which case jobs run on the
    // threads that wait for them.
    return std::clamp(processorCount - 1, 0, 128);
}

void SetJobSystemWorkerCount(int workers)
{
    g_ChosenWorkerCount = workers;
}

void CreateJobSystem(const char* queueName, const char* threadName, int processorCount)
{
    // A second call keeps the existing queue and ignores its arguments.
    if (g_JobQueue != nullptr)
        return;
    int workers = 0;
    // An explicit processor count wins over the chosen worker count, and the two differ in
    // meaning: processorCount 4 gives 3 workers, a chosen count of 4 gives 4.
    if (processorCount > 0)
        workers = JobWorkerCountForProcessors(processorCount);
    else if (g_ChosenWorkerCount >= 0)
        workers = std::min(g_ChosenWorkerCount, 128);
    else
        workers = JobWorkerCountForProcessors(GetMachineProcessorCount());
    g_JobQueue = new JobQueue(workers, -1, 0, queueName, threadName);
}

void DestroyJobSystem()
{
    delete g_JobQueue;
    g_JobQueue = nullptr;
}

// Dereferences without a check, so it is valid only between CreateJobSystem and DestroyJobSystem.
JobQueue& GetJobQueue()
{
    return *g_JobQueue;
}

bool JobSystemExists()
{
    return g_JobQueue != nullptr;
}

int GetJobQueueThreadCount()
{
    return g_JobQueue != nullptr ? g_JobQueue->GetWorkerCount() : 0;
}

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int32_t flags)
{
    ScheduleJobDepends(fence, function, userData, JobFence(), flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn, int32_t flags)
{
    // The pair may live on the stack: one job is below kPairRunMinimum, so its fields are copied
    // into the job record before the call returns.
    JobPair pair{function, userData};
    ScheduleMultipleJobsDepends(fence, &pair, 1, dependsOn, flags);
}

void ScheduleMultipleJobs(JobFence& fence, const JobPair* jobs, int count, int32_t flags)
{
    ScheduleMultipleJobsDepends(fence, jobs, count, JobFence(), flags);
}

void ScheduleMultipleJobsDepends(JobFence& fence, const JobPair* jobs, int count, const JobFence& dependsOn,
                                 int32_t flags)
{
    if (count <= 0)
        return;
    // If fence and dependsOn are the same object, this waits for the old work and empties both, so
    // the new group starts without a dependency that is already met.
    SyncIfPending(fence);
    JobQueue& queue = GetJobQueue();
    if (count >= kPairRunMinimum && queue.GetWorkerCount() > 0)
    {
        // Many jobs: a copy of the pairs run as one for-each group, so that they travel
        // in runs (a record, a theft and a drop of the count per run, not per job). The
        // group's combine frees the copy once every job has run.
        PairRun* run = static_cast<PairRun*>(
            TALVO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(PairRun) + sizeof(JobPair) * static_cast<size_t>(count), 16));
        // The caller's array need not outlive this call, while the jobs may run long after it.
        std::memcpy(run->Pairs(), jobs, sizeof(JobPair) * static_cast<size_t>(count));
        JobGroup* group = queue.CreateForEachGroup(&RunPairAt, run, static_cast<uint32_t>(count), &FreePairRun, dependsOn);
        fence = ScheduleGroupOnGlobalQueue(group, flags);
        return;
    }
    JobGroup* group = queue.CreateJobGroup(static_cast<uint32_t>(count), dependsOn);
    int i = 0;
    for (JobInfo* job = JobQueue::FirstJob(group); job != nullptr && i < count;
         job = static_cast<JobInfo*>(job->Next()), ++i)
        job->Set(reinterpret_cast<void*>(jobs[i].function), jobs[i].userData, 0);
    fence = ScheduleGroupOnGlobalQueue(group, flags);
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int count, JobFunc combine,
                        int32_t flags)
{
    ScheduleJobForEachDepends(fence, function, userData, count, JobFence(), combine, flags);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, int count,
                               const JobFence& dependsOn, JobFunc combine, int32_t flags)
{
    // Without a combine function dependsOn is not waited for, and the fence ends up empty, which
    // reads as done.
    if (count <= 0)
    {
        // No iterations: the combine job still runs once, after the dependency.
        if (combine != nullptr)
            ScheduleJobDepends(fence, combine, userData, dependsOn, flags);
        else
            SyncIfPending(fence);
        return;
    }
    SyncIfPending(fence);
    JobGroup* group =
        GetJobQueue().CreateForEachGroup(function, userData, static_cast<uint32_t>(count), combine, dependsOn);
    fence = ScheduleGroupOnGlobalQueue(group, flags);
}

void SyncFence(JobFence& fence)
{
    // Ending replaces the block in the fence with the group of the waiting job, so the lines below
    // deal with an ordinary group.
    if (IsOpenCombinedFence(fence))
        EndCombinedJobFence(fence);
    if (fence.group != nullptr && g_JobQueue != nullptr)
        g_JobQueue->WaitForJobGroup(fence.group, fence.tag, false);
    fence = JobFence();
}

void RunJobForEach(JobForEachFunc function, void* userData, int count)
{
    if (count <= 0)
        return;
    if (count == 1 || g_JobQueue == nullptr)
    {
        for (int i = 0; i < count; ++i)
            function(userData, static_cast<unsigned>(i));
        return;
    }
    JobFence fence;
    // The flag promises an immediate wait, so SyncFence has to follow directly.
    ScheduleJobForEach(fence, function, userData, count, nullptr, kJobFlagCallerWaits);
    SyncFence(fence);
}

bool IsFenceDone(const JobFence& fence)
{
    // The group pointer leads to a CombinedFenceBlock here, so it must not reach IsGroupDone,
    // which would read it as a JobGroup.
    if (IsOpenCombinedFence(fence))
        return false;
    return JobQueue::IsGroupDone(fence.group, fence.tag);
}

bool ExecuteMainThreadJob()
{
    return g_JobQueue != nullptr && g_JobQueue->ExecuteMainThreadJob();
}

bool ExecuteOneJobIfAvailable()
{
    return g_JobQueue != nullptr && g_JobQueue->ExecuteOneJob();
}

JobBatchDispatcher::JobBatchDispatcher(int32_t flags, int32_t maxJobs)
    : m_FirstGroup(nullptr), m_LastGroup(nullptr), m_JobCount(0)
{
    m_Dependency = (flags & kJobFlagNoDefaultDependency) ? JobFence() : GetJobQueue().GetRootFence();
    // Any other value of zero or less means no automatic kick, since ScheduleJobDepends compares
    // only against a positive maximum.
    if (maxJobs == -2)
        maxJobs = std::max(1, GetJobQueueThreadCount());
    m_MaxJobs = maxJobs;
}

// Hands over jobs still collected, so a batch below the maximum is not left behind.
JobBatchDispatcher::~JobBatchDispatcher()
{
    KickJobs();
}

void JobBatchDispatcher::ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData,
                                            const JobFence& dependsOn)
{
    SyncIfPending(fence);
    JobQueue& queue = GetJobQueue();
    // A dependency given for the job replaces the batch's default one; the two are not combined.
    JobGroup* group = queue.CreateJobGroup(1, dependsOn.IsEmpty() ? m_Dependency : dependsOn);
    JobQueue::FirstJob(group)->Set(reinterpret_cast<void*>(function), userData, 0);
    group->kind.store(kJobGroupLazy, std::memory_order_relaxed);
    AtomicNode* node = group->node.load(std::memory_order_relaxed);
    // The queue is handed nodes only, so each node carries its group. Linking to null ends the
    // chain until the next job is appended.
    node->SetData(0, group);
    node->Link(nullptr);
    if (m_LastGroup != nullptr)
        m_LastGroup->node.load(std::memory_order_relaxed)->Link(node);
    else
        m_FirstGroup = group;
    m_LastGroup = group;
    // KickLazyGroups expects groups already flagged as queued, so the flag is added before the
    // chain is handed over.
    group->count.fetch_add(kJobGroupQueueFlag);
    // The fence is two past the current list tag: with tag 10 it is 12, and IsGroupDone reports
    // pending while the tag is 10 or 11.
    fence = JobFence{group, static_cast<int32_t>(static_cast<uint32_t>(group->list.Tag()) + 2)};
    ++m_JobCount;
    if (m_MaxJobs > 0 && m_JobCount >= m_MaxJobs)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstGroup == nullptr)
        return;
    GetJobQueue().KickLazyGroups(m_FirstGroup->node.load(std::memory_order_relaxed),
                                 m_LastGroup->node.load(std::memory_order_relaxed), m_JobCount);
    // The groups belong to the queue now and may already be running; clearing the chain lets the
    // dispatcher start a new batch.
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_JobCount = 0;
}

void BeginCombinedJobFence(JobFence& fence, int capacity)
{
    SyncIfPending(fence);
    // The fence stays empty, so adding to it reports an error and ending it does nothing.
    if (capacity <= 0)
        return;
    size_t size = sizeof(CombinedFenceBlock) + sizeof(CombinedFenceEntry) * static_cast<size_t>(capacity);
    CombinedFenceBlock* block = static_cast<CombinedFenceBlock*>(TALVO_MALLOC_ALIGNED(kMemTempJobAlloc, size, 16));
    block->capacity = capacity;
    block->count = 0;
    block->ended = 0;
    fence.group = reinterpret_cast<JobGroup*>(block);
    fence.tag = kCombinedFenceTag;
}

void ScheduleJobForEachIntoCombinedFence(JobFence& fence, JobForEachFunc function, void* userData, int count,
                                         const JobFence& dependsOn, JobFunc combine, int32_t flags)
{
    if (!IsOpenCombinedFence(fence))
    {
        ErrorString("ScheduleJobForEachIntoCombinedFence: the fence was not begun as a combined fence");
        return;
    }
    CombinedFenceBlock* block = reinterpret_cast<CombinedFenceBlock*>(fence.group);
    JobFence entry;
    // Scheduled before the capacity check, so the work runs even when there is no slot for it. A
    // count of 0 without combine leaves the entry empty, yet it still uses a slot.
    ScheduleJobForEachDepends(entry, function, userData, count, dependsOn, combine, flags);
    if (block->count >= block->capacity)
    {
        // No room to remember it: wait here so the combined fence still covers it.
        ErrorString("ScheduleJobForEachIntoCombinedFence: more entries than the fence's capacity");
        SyncFence(entry);
        return;
    }
    block->Entries()[block->count++] = CombinedFenceEntry{entry.group, entry.tag};
}

void EndCombinedJobFence(JobFence& fence, int32_t flags)
{
    if (!IsOpenCombinedFence(fence))
        return;
    CombinedFenceBlock* block = reinterpret_cast<CombinedFenceBlock*>(fence.group);
    // Must be emptied before scheduling: ScheduleJobDepends syncs a pending output fence, and a
    // still open one would lead back into this function with the same block.
    fence = JobFence();
    block->ended = 1;
    // Depending on the first entry keeps the waiting job from starting, and occupying a thread,
    // before that entry is done. With no entries it has no dependency and just frees the block.
    JobFence first;
    if (block->count > 0)
        first = JobFence{block->Entries()[0].group, block->Entries()[0].tag};
    ScheduleJobDepends(fence, &WaitForCombinedEntries, block, first, flags);
}

// With 3 workers, 1000 indices and a minimum of 100, the indices allow 10 jobs and the workers 2 *
// 3 + 2 = 8, so the result is 8. It stays within 1 to 16, even for a count of 0.
int CalculateJobCountWithMinIndices(int count, int minIndicesPerJob)
{
    int workers = GetJobQueueThreadCount();
    if (workers == 0)
        return 1;
    int minimum = std::max(1, minIndicesPerJob);
    int64_t byIndices = (static_cast<int64_t>(std::max(0, count)) + minimum - 1) / minimum;
    int64_t jobs = std::min<int64_t>(2 * static_cast<int64_t>(workers) + 2, byIndices);
    return static_cast<int>(std::clamp<int64_t>(jobs, 1, 16));
}

// Rounding the range size up can give fewer ranges than asked for, never more, so the array needs
// room for jobCount entries. 10 indices in 4 jobs give sizes 3, 3, 3, 1; 5 indices in 4 jobs give
// only 2, 2, 1. Use the returned number as the job count.
int ConfigureBlockRanges(BlockRange* ranges, int count, int jobCount)
{
    if (count <= 0 || jobCount <= 0)
        return 0;
    int perRange = static_cast<int>((static_cast<int64_t>(count) + jobCount - 1) / jobCount);
    int rangeCount = (count + perRange - 1) / perRange;
    for (int i = 0; i < rangeCount; ++i)
    {
        ranges[i].startIndex = static_cast<int64_t>(i) * perRange;
        ranges[i].rangeSize = i == rangeCount - 1 ? count - static_cast<int64_t>(i) * perRange : perRange;
        ranges[i].rangesTotal = rangeCount;
    }
    return rangeCount;
}

// Writes at most 16 ranges, the upper limit of CalculateJobCountWithMinIndices.
int ConfigureBlockRangesWithMinIndices(BlockRange* ranges, int count, int minIndicesPerJob)
{
    return ConfigureBlockRanges(ranges, count, CalculateJobCountWithMinIndices(count, minIndicesPerJob));
}

// Meant as the function of a for-each group whose user data is a BlockRangeJobs. That struct and
// its ranges are read while the jobs run, so both must stay alive until the fence is done. A range
// starting at 6 with size 3 calls the function for 6, 7 and 8.
void RunBlockRangeJob(void* blockRangeJobs, unsigned index)
{
    const BlockRangeJobs& work = *static_cast<const BlockRangeJobs*>(blockRangeJobs);
    const BlockRange& range = work.ranges[index];
    for (int64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        work.function(work.userData, static_cast<unsigned>(i));
}
