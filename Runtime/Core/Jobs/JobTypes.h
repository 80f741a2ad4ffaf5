#pragma once

#include "Runtime/Core/Threads/AtomicStack.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, unsigned index);

struct JobGroup;

// What a scheduler hands back: the group and the tag the group reaches when complete.
// An empty fence (no group) is always done.
struct JobFence
{
    JobGroup* group = nullptr;
    int32_t tag = 0;

    bool IsEmpty() const { return group == nullptr; }
};

enum JobGroupKind : int32_t
{
    kJobGroupLazy = 0,
    kJobGroupImmediate = 1,
    kJobGroupMainThread = 4,
};

enum JobScheduleFlags : int32_t
{
    // Bit 1: an empty dependency means no dependency (the same as the root fence).
    kJobFlagNoDefaultDependency = 2,
    // Bit 3: the caller waits for the group at once and runs a share of it meanwhile, so
    // one worker fewer is woken for it.
    kJobFlagCallerWaits = 8,
};

// One job, linked like an AtomicNode. The payload words hold the function, its user
// data and the index word (top bit set for the jobs of a for-each group). One cache
// line each, so that two jobs run by different threads never share a line.
struct alignas(64) JobInfo : AtomicNode
{
    JobGroup* group;
    JobInfo* allocNext; // every JobInfo ever made, so teardown frees them all
    // A for-each record stands for a run of indices from the one in its index word: one
    // record, one trip through a deque and one drop of the group's count for the whole
    // run, not one per index. A thread that takes a run longer than its grain leaves the
    // upper half where idle threads can steal it, and so on down to the grain. Plain jobs
    // are runs of 1.
    uint32_t runLength;
    uint32_t runGrain;

    // What taking a free record writes first.
    static constexpr size_t kHotBytes = 64;

    void* Function() const { return data[0]; }
    void* UserData() const { return data[1]; }
    uint32_t IndexWord() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data[2])); }
    void Set(void* function, void* userData, uint32_t indexWord)
    {
        data[0] = function;
        data[1] = userData;
        data[2] = reinterpret_cast<void*>(static_cast<uintptr_t>(indexWord));
        runLength = 1;
        runGrain = 1;
    }
    void SetRun(uint32_t length, uint32_t grain)
    {
        runLength = length;
        runGrain = grain;
    }
};

const uint32_t kJobIndexForEachBit = 0x80000000u;
const uint32_t kJobGroupQueueFlag = 0x80000000u;

// Carrier of a group through the queues and the recycling pool (payload word 0 points
// at the group). Queues hand back a different node than was enqueued, so nodes move
// between groups and queues; all of them are tracked for teardown.
struct alignas(16) JobGroupNode
{
    AtomicNode node;
    JobGroupNode* allocNext;
};

// A scheduled set of jobs. The list's tag encodes the state for a fence tag F:
// F - 2 scheduled but not started, F - 1 started, F complete. Tags only grow, so a
// fence of an earlier use of a recycled group stays done.
//
// The first job's record lives inside the group: scheduling one job and running it
// then moves two adjacent cache lines between the scheduling and the running thread
// (the group's words, then that record), not a group, a separate record and a
// carrier node. Allocated 128-byte aligned so the two lines form one pair that the
// processor fetches together; the third line holds what a one-job group never reads.
struct alignas(64) JobGroup
{
    TaggedListHead list;
    // Unfinished jobs, plus 1 while a combine job is pending; top bit = queue flag.
    std::atomic<uint32_t> count;
    std::atomic<int32_t> kind;
    std::atomic<int32_t> dependencyTag;
    std::atomic<JobGroup*> dependency;
    std::atomic<JobInfo*> lastJob;
    std::atomic<JobFunc> combineFunc;

    JobInfo firstJob;

    // Read only when combineFunc is set.
    std::atomic<void*> combineUserData;
    std::atomic<AtomicNode*> node;
    std::atomic<JobInfo*> mainThreadJobs;
    JobGroup* allocNext;

    // What scheduling a one-job group writes: its own words and its first job.
    static constexpr size_t kHotBytes = 128;
};

static_assert(sizeof(JobGroup) == 192, "a group is three cache lines");
static_assert(sizeof(JobInfo) == 64, "a job record is one cache line");

// A slice of a parallel loop: start index, count and the total number of slices.
struct BlockRange
{
    int64_t startIndex;
    int64_t rangeSize;
    int64_t rangesTotal;
};
