#pragma once

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobTypes.h"

#include <cstdint>

class JobQueue;

// The process-wide job queue: min(processors - 1, 128) workers. processorCount 0 asks
// the machine (or takes the count SetJobSystemWorkerCount chose); tests pass their own to
// run with 0, 1 or many workers anywhere.
void CreateJobSystem(const char* queueName, const char* threadName, int processorCount = 0);
// The workers the engine's queue gets when it is made (the player's --job-workers; 0 runs
// every job on the thread that waits for it); negative follows the processors. Set before
// the engine starts: a queue already made keeps its workers.
void SetJobSystemWorkerCount(int workers);
void DestroyJobSystem();
JobQueue& GetJobQueue();
bool JobSystemExists();
int GetJobQueueThreadCount();
int GetMachineProcessorCount();
// Workers the global queue gets for a processor count.
int JobWorkerCountForProcessors(int processorCount);

struct JobPair
{
    JobFunc function;
    void* userData;
};

// Scheduling on the global queue. Each first syncs the output fence when it is still
// pending, then stores the new fence in it. Flags: the group kind (kJobGroup...),
// optionally with kJobFlagNoDefaultDependency.
void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int32_t flags = 0);
void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn,
                        int32_t flags = 0);
// Count 0 does nothing and leaves the fence as it was.
void ScheduleMultipleJobs(JobFence& fence, const JobPair* jobs, int count, int32_t flags = 0);
void ScheduleMultipleJobsDepends(JobFence& fence, const JobPair* jobs, int count, const JobFence& dependsOn,
                                 int32_t flags = 0);
// function(userData, i) for i in 0 .. count - 1, then combine(userData) once after all.
void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int count, JobFunc combine,
                        int32_t flags = 0);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, int count,
                               const JobFence& dependsOn, JobFunc combine, int32_t flags = 0);

// Waits (running jobs meanwhile) and empties the fence.
void SyncFence(JobFence& fence);
// function(userData, i) for i in 0 .. count - 1, all done when it returns: jobs when there
// are several and the job system runs, otherwise in turn on this thread. One job alone runs
// here: the caller would run it itself while it waited, and the worker woken for it would
// find nothing.
void RunJobForEach(JobForEachFunc function, void* userData, int count);
bool IsFenceDone(const JobFence& fence);
bool ExecuteMainThreadJob();
bool ExecuteOneJobIfAvailable();

// Collects one-job lazy groups and hands them to the queue together.
class JobBatchDispatcher
{
public:
    // maxJobs -1 = no maximum, -2 = the worker count (at least 1).
    explicit JobBatchDispatcher(int32_t flags = 0, int32_t maxJobs = -1);
    ~JobBatchDispatcher();

    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn);
    void ScheduleJob(JobFence& fence, JobFunc function, void* userData)
    {
        ScheduleJobDepends(fence, function, userData, JobFence());
    }
    void KickJobs();

private:
    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobFence m_Dependency;
    int32_t m_MaxJobs;
    int32_t m_JobCount;
};

// Several for-each groups behind one fence. Begin allocates room for `capacity`
// entries (label TempJobAlloc); End schedules one job that waits for every entry.
void BeginCombinedJobFence(JobFence& fence, int capacity);
void ScheduleJobForEachIntoCombinedFence(JobFence& fence, JobForEachFunc function, void* userData, int count,
                                         const JobFence& dependsOn, JobFunc combine, int32_t flags = 0);
void EndCombinedJobFence(JobFence& fence, int32_t flags = 0);

// Parallel-loop slicing.
int CalculateJobCountWithMinIndices(int count, int minIndicesPerJob);
int ConfigureBlockRanges(BlockRange* ranges, int count, int jobCount);
int ConfigureBlockRangesWithMinIndices(BlockRange* ranges, int count, int minIndicesPerJob);

// A for-each over block ranges of indices: job j calls function(userData, i) for every i of
// ranges[j], so that work too small for a job of its own goes in runs of neighbours.
struct BlockRangeJobs
{
    JobForEachFunc function;
    void* userData;
    const BlockRange* ranges;
};
void RunBlockRangeJob(void* blockRangeJobs, unsigned index);
