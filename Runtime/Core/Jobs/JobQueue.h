#pragma once

#include "Runtime/Core/Jobs/JobDeque.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

class Thread;

// Runs jobs on a pool of worker threads. Work is scheduled in groups; waiting threads
// never idle while runnable work exists, they run jobs themselves. Shared state is
// lock-free: runnable jobs sit in one work-stealing deque per worker and one for the
// main thread (other threads, and deques that are full, use a shared stack); a lazy and
// a main-thread queue of groups; the tagged list word inside each group. A thread runs
// its own newest job first, then the shared stack's, then steals the oldest of another
// thread. Idle workers sleep on the wake-up semaphore after a short poll. Groups, jobs
// and waiter nodes come from process-wide pools shared by every queue and are freed
// only when the last queue goes.
class JobQueue
{
public:
    JobQueue(int workerCount, int firstProcessor, int flags, const char* queueName, const char* threadName);
    ~JobQueue();

    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Quit mode 1 stops at once, 2 when no work is found. Jobs still queued are not run.
    void Shutdown(int quitMode);
    void SetThreadPriority(int priority);

    // A group of `jobCount` jobs (functions still to fill in, see FirstJob) whose
    // start waits for `dependency`. Zero jobs make a group that never runs anything.
    JobGroup* CreateJobGroup(uint32_t jobCount, const JobFence& dependency);
    JobGroup* CreateForEachGroup(JobForEachFunc function, void* userData, uint32_t count, JobFunc combine,
                                 const JobFence& dependency);
    static JobInfo* FirstJob(JobGroup* group) { return static_cast<JobInfo*>(group->list.Load()); }
    // callerWaits: the caller waits for the group right away, running its jobs meanwhile;
    // one worker fewer is woken for it.
    JobFence ScheduleGroup(JobGroup* group, int32_t kind, bool callerWaits = false);

    void WaitForJobGroup(JobGroup* group, int32_t fenceTag, bool runMainThreadJobs);
    static bool IsGroupDone(JobGroup* group, int32_t fenceTag)
    {
        if (group == nullptr)
            return true;
        const uint32_t tag = static_cast<uint32_t>(group->list.Tag());
        const uint32_t fence = static_cast<uint32_t>(fenceTag);
        return tag != fence - 2 && tag != fence - 1;
    }

    // Main thread: runs one group from the main-thread queue; false when none.
    bool ExecuteMainThreadJob();
    // Runs one job from the stack or else starts one lazy group; false when none.
    bool ExecuteOneJob();

    int GetWorkerCount() const { return m_WorkerCount; }
    const char* GetQueueName() const { return m_QueueName; }
    JobFence GetRootFence() const { return JobFence{m_RootGroup, m_RootFenceTag}; }
    JobGroup* GetRootGroup() const { return m_RootGroup; }
    int GetProcessorMask(int worker) const;
    Thread* GetWorkerThread(int worker) const;

    // Hands a chain of one-job groups (already flagged as queued) to the lazy queue.
    void KickLazyGroups(AtomicNode* firstNode, AtomicNode* lastNode, int jobCount);
    // For tests and diagnostics: workers asleep on the wake-up semaphore.
    int GetSleepingWorkerCount() const;

private:
    static void* WorkLoop(void* userData);

    int ExecuteJob(JobInfo* job, uint32_t completionTag, uint32_t removal);
    // The shortest run a for-each record of `count` indices is split into.
    uint32_t ForEachGrain(uint32_t count) const;
    // Leaves the upper halves of a run of `length` indices from `first` to other threads,
    // down to the record's grain; returns the length left to run here.
    uint32_t SplitRun(JobInfo* job, uint32_t first, uint32_t length);
    int RunPoppedJob(JobInfo* job, JobGroup** groupOut);
    int StartGroup(JobGroup* group, AtomicNode* head, uint64_t tag, uint32_t removal, bool runFirst);
    bool StartQueuedGroup();
    void ReleaseQueuedGroup();
    void DropQueueFlag(JobGroup* group);
    void ChainBehindDependency(JobGroup* group, AtomicNode* first, AtomicNode* last);
    void HelpDependency(JobGroup* dependency, int32_t fenceTag);
    void PushJobs(AtomicNode* first, AtomicNode* last, int count);
    // Makes first..last runnable without waking anyone; returns how many jobs it holds.
    int PushRunnable(AtomicNode* first, AtomicNode* last);
    // The deque the calling thread owns in this queue, or -1 (it uses the shared stack).
    int OwnSlot();
    JobInfo* TakeJob(int slot);
    bool AddWaiter(JobGroup* group, uint32_t runningTag, Semaphore* waiter);

    void WakeWorkers(int count);
    void WaitForWakeup();

    using Deque = WorkStealingDeque<JobInfo>;

    AtomicStack* m_JobStack;
    // m_WorkerCount + 1 deques: one per worker, then the main thread's.
    Deque* m_Deques;
    int m_DequeCount;
    // Identity of the thread that owns the last deque (0 until the main thread claims it).
    std::atomic<uintptr_t> m_MainSlotOwner;
    std::atomic<int> m_NextWorkerSlot;
    AtomicQueue* m_LazyQueue;
    AtomicQueue* m_MainThreadQueue;
    JobGroup* m_RootGroup;
    int32_t m_RootFenceTag;
    int m_WorkerCount;
    Thread* m_Threads;
    int m_FirstProcessor;
    // Every schedule does a locked operation on the wake-up count: its own line, apart
    // from the words the polling workers read.
    alignas(64) std::atomic<int32_t> m_WakeCount;
    uint64_t m_WakeMax;
    Semaphore m_WakeSemaphore;
    alignas(64) std::atomic<int32_t> m_QuitMode;
    const char* m_QueueName;
    const char* m_ThreadName;
};
