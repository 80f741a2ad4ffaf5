#pragma once

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

class Thread;

// Runs jobs on a pool of worker threads. Work is scheduled in groups; waiting threads
// never idle while runnable work exists, they run jobs themselves. Shared state is
// lock-free: a stack of runnable jobs, a lazy and a main-thread queue of groups, and
// the tagged list word inside each group. Groups, jobs and waiter nodes come from
// process-wide pools shared by every queue and are freed only when the last queue goes.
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
    JobFence ScheduleGroup(JobGroup* group, int32_t kind);

    void WaitForJobGroup(JobGroup* group, int32_t fenceTag, bool runMainThreadJobs);
    static bool IsGroupDone(JobGroup* group, int32_t fenceTag);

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
    // For tests and diagnostics.
    int32_t GetPendingJobCount() const { return m_PendingJobs.load(); }

private:
    static void* WorkLoop(void* userData);

    int ExecuteJob(JobInfo* job, uint32_t completionTag, uint32_t removal);
    int RunPoppedJob(JobInfo* job, JobGroup** groupOut);
    int StartGroup(JobGroup* group, AtomicNode* head, uint64_t tag, uint32_t removal, bool runFirst);
    bool StartQueuedGroup();
    void ReleaseQueuedGroup();
    void DropQueueFlag(JobGroup* group);
    void ChainBehindDependency(JobGroup* group, AtomicNode* first, AtomicNode* last);
    void HelpDependency(JobGroup* dependency, int32_t fenceTag);
    void PushJobs(AtomicNode* first, AtomicNode* last, int count);
    bool AddWaiter(JobGroup* group, uint32_t runningTag, Semaphore* waiter);

    void WakeWorkers(int count);
    void WaitForWakeup();

    AtomicStack* m_JobStack;
    AtomicQueue* m_LazyQueue;
    AtomicQueue* m_MainThreadQueue;
    JobGroup* m_RootGroup;
    int32_t m_RootFenceTag;
    int m_WorkerCount;
    Thread* m_Threads;
    int m_FirstProcessor;
    std::atomic<int32_t> m_WakeCount;
    uint64_t m_WakeMax;
    Semaphore m_WakeSemaphore;
    std::atomic<int32_t> m_PendingJobs;
    std::atomic<int32_t> m_ActiveWorkers;
    std::atomic<int32_t> m_QuitMode;
    const char* m_QueueName;
    const char* m_ThreadName;
};
