/*
 * Exercises the job system through its public calls: worker counts, range splitting, dependencies,
 * combines, reuse of groups and teardown. The schedule and fence calls act on one global queue,
 * which a scoped object creates and destroys around a test. Jobs report into atomics or locked
 * containers owned by the test, and SyncFence is what makes those results final and lets the state
 * go out of scope. The parameterised tests run with no worker, one worker and several, so the same
 * expectations must hold when the waiting thread has to run the jobs itself.
 */
#include "Runtime/Core/Jobs/JobPoolStats.h"
#include "Runtime/Core/Jobs/JobRangeBatcher.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Runs the job system with a given processor count for one test.
struct ScopedJobSystem
{
    explicit ScopedJobSystem(int processors) { CreateJobSystem("Talvo Job System", "Worker Thread", processors); }
    ~ScopedJobSystem() { DestroyJobSystem(); }
};

TEST(JobSystem, WorkerCountFollowsProcessorCount)
{
    // One worker fewer than there are processors, up to a limit of 128: 8 gives 7, while 200 gives
    // 128 and not 199.
    EXPECT_EQ(0, JobWorkerCountForProcessors(1));
    EXPECT_EQ(7, JobWorkerCountForProcessors(8));
    EXPECT_EQ(128, JobWorkerCountForProcessors(200));
    ScopedJobSystem system(3);
    EXPECT_TRUE(JobSystemExists());
    EXPECT_EQ(2, GetJobQueueThreadCount());
    EXPECT_STREQ("Worker Thread", GetJobQueue().GetWorkerThread(0)->GetName());
    // A mask of -1 has all bits set, so a worker of a queue made without a first processor is not
    // tied to one.
    EXPECT_EQ(-1, GetJobQueue().GetProcessorMask(1));

    // A first processor spreads the workers over consecutive processors, wrapping at 32.
    JobQueue pinned(3, 30, 0, "Pinned", "PinnedWorker");
    // Starting at processor 30, workers 0, 1 and 2 get bits 30, 31 and, as 32 wraps, 0. Bit 31 is
    // the sign bit of an int, hence the shift in unsigned and the cast.
    EXPECT_EQ(int(1u << 30), pinned.GetProcessorMask(0));
    EXPECT_EQ(int(1u << 31), pinned.GetProcessorMask(1));
    EXPECT_EQ(1, pinned.GetProcessorMask(2));
    EXPECT_STREQ("Pinned", pinned.GetQueueName());
}

// The player's --job-workers: the count chosen before the queue is made, 0 included; a count
// of processors given by the maker still wins, and -1 goes back to the machine's.
TEST(JobSystem, AChosenWorkerCountSizesTheQueueMadeNext)
{
    for (int workers : {0, 1, 6})
    {
        // The count is read when the queue is made, so it has to be set before the scoped system
        // is built; passing 0 processors leaves the size to it.
        SetJobSystemWorkerCount(workers);
        ScopedJobSystem system(0);
        EXPECT_EQ(workers, GetJobQueueThreadCount());
    }
    {
        SetJobSystemWorkerCount(6);
        ScopedJobSystem system(3);
        EXPECT_EQ(2, GetJobQueueThreadCount());
    }
    // The chosen count is not tied to one queue's lifetime: without this reset, the 6 set above
    // would also size the queue below and those of later callers passing 0 processors.
    SetJobSystemWorkerCount(-1);
    ScopedJobSystem system(0);
    EXPECT_EQ(JobWorkerCountForProcessors(GetMachineProcessorCount()), GetJobQueueThreadCount());
}

TEST(JobSystem, JobCountsAndBlockRanges)
{
    {
        ScopedJobSystem system(1);
        EXPECT_EQ(1, CalculateJobCountWithMinIndices(100000, 1));
    }
    {
        ScopedJobSystem system(4);
        EXPECT_EQ(4, CalculateJobCountWithMinIndices(1000, 256));
    }
    {
        ScopedJobSystem system(16);
        // With a minimum of 1 the indices alone would allow 100000 jobs, so the processor count is
        // what limits the result to 16. In the case before, 1000 / 256 rounds up to 4, the same as
        // its 4 processors.
        EXPECT_EQ(16, CalculateJobCountWithMinIndices(100000, 1));
    }

    struct Case
    {
        int count;
        int jobs;
        std::vector<std::pair<int64_t, int64_t>> expected;
    };
    // Blocks have the size count / jobs rounded up and the last takes what is left, so fewer
    // blocks than asked for may come out. 10 over 4 gives size 3 and blocks of 3, 3, 3, 1; 10 over
    // 6 gives size 2 and just five blocks; 3 over 8 gives three blocks of 1.
    const Case cases[] = {
        {10, 4, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
        {10, 6, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}}},
        {0, 4, {}},
        {3, 8, {{0, 1}, {1, 1}, {2, 1}}},
    };
    for (const Case& c : cases)
    {
        BlockRange ranges[16];
        int n = ConfigureBlockRanges(ranges, c.count, c.jobs);
        // An ASSERT, because the loop below indexes the expected list by the returned count and
        // would read past its end if that were too large.
        ASSERT_EQ(int(c.expected.size()), n) << c.count << "/" << c.jobs;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(c.expected[i].first, ranges[i].startIndex);
            EXPECT_EQ(c.expected[i].second, ranges[i].rangeSize);
            // The total in each block is the number actually made, not the number requested: for
            // 10 over 6 it is 5.
            EXPECT_EQ(n, ranges[i].rangesTotal);
        }
    }
}

TEST(JobRangeBatcher, PacksIndicesOfSuccessiveCallsIntoJobs)
{
    JobRangeBatcher::Job jobs[8];
    JobRangeBatcher batcher(jobs, 8, 10);
    std::vector<JobRangeBatcher::Range> ranges;
    std::vector<uint64_t> owners;
    auto first = batcher.AddIndices(7, ranges, owners);
    auto second = batcher.AddIndices(15, ranges, owners);
    EXPECT_EQ(std::make_pair(uint64_t(0), uint64_t(1)), first);
    EXPECT_EQ(std::make_pair(uint64_t(1), uint64_t(3)), second);
    // With 10 indices to a job, the first call puts 7 into job 0; the second puts 3 there, 10 into
    // job 1 and 2 into job 2, which makes four ranges. Starts count from 0 within a call, so those
    // of the second call are 0, 3 and 13.
    ASSERT_EQ(4u, ranges.size());
    EXPECT_EQ(0u, ranges[1].start);
    EXPECT_EQ(3u, ranges[1].count); // fills the first job up to 10
    EXPECT_EQ(3u, ranges[2].start);
    EXPECT_EQ(10u, ranges[2].count);
    EXPECT_EQ(13u, ranges[3].start);
    EXPECT_EQ(2u, ranges[3].count);
    // Job 0 mixes indices of both calls, so the owner is recorded per range and not per job.
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 1, 1}), owners);
    EXPECT_EQ(3u, batcher.JobCount());
    // Job 0 covers ranges 0 and 1, so job 1 begins at range 2 and job 2 at range 3.
    EXPECT_EQ(2u, jobs[0].rangeCount);
    EXPECT_EQ(2u, jobs[1].firstRange);
    EXPECT_EQ(3u, jobs[2].firstRange);
}

class JobSystemWorkers : public ::testing::TestWithParam<int>
{
protected:
    // A fixture member is built before the test body and destroyed after it, so the queue outlives
    // every fence and every piece of job state local to the body. Bodies must still wait for their
    // jobs before that state goes.
    ScopedJobSystem m_System{GetParam()};
};

struct ForEachState
{
    std::atomic<int> calls[5];
    std::atomic<int> done{0};
    std::atomic<int> combines{0};
    std::atomic<bool> combineSawAll{false};
};

TEST_P(JobSystemWorkers, ForEachRunsEveryIndexThenCombineOnce)
{
    for (int round = 0; round < 20; ++round)
    {
        ForEachState state;
        // The array has no initialiser of its own, so it is cleared before a job can count into
        // it.
        for (auto& c : state.calls)
            c = 0;
        JobFence fence;
        ScheduleJobForEach(
            fence,
            [](void* user, unsigned index)
            {
                ForEachState* s = static_cast<ForEachState*>(user);
                s->calls[index].fetch_add(1);
                s->done.fetch_add(1);
            },
            &state, 5,
            [](void* user)
            {
                ForEachState* s = static_cast<ForEachState*>(user);
                s->combines.fetch_add(1);
                // The combine may start only when the last index has finished; one that started
                // early would read less than 5 here.
                s->combineSawAll = s->done.load() == 5;
            },
            round % 2 == 0 ? kJobGroupImmediate : kJobGroupLazy);
        SyncFence(fence);
        // Waiting also clears the fence, so the variable no longer refers to a group that may
        // since have been reused.
        EXPECT_TRUE(fence.IsEmpty());
        for (auto& c : state.calls)
            EXPECT_EQ(1, c.load());
        EXPECT_EQ(1, state.combines.load());
        EXPECT_TRUE(state.combineSawAll.load());
    }
}

// Many indices travel as runs that the threads running them split: every index still runs
// exactly once, the combine once after all of them, for each kind of group and behind a
// dependency; a main-thread group's indices all run on the main thread.
struct ManyIndices
{
    std::vector<std::atomic<int>> calls;
    std::atomic<int> done{0};
    std::atomic<int> combines{0};
    std::atomic<bool> combineSawAll{false};
    std::atomic<int> offMainThread{0};
    std::atomic<bool> dependencyDone{false};
    std::atomic<bool> ranBeforeDependency{false};
    // Atomics can be neither copied nor moved, so the vector gets its final size here and never
    // grows; its elements start at 0.
    explicit ManyIndices(size_t count) : calls(count) {}
};

TEST_P(JobSystemWorkers, ForEachOfManyIndicesRunsEachOnceAndCombinesOnce)
{
    // Only 64 halves evenly down to 1: 1000 gets stuck at 125, and 31 and 4099 are odd from the
    // start. Runs of unequal length are therefore covered, where a rounding slip would skip or
    // repeat an index.
    const int kCounts[] = {31, 64, 1000, 4099};
    const int32_t kKinds[] = {kJobGroupImmediate, kJobGroupLazy, kJobGroupMainThread};
    for (int count : kCounts)
    {
        for (int32_t kind : kKinds)
        {
            for (bool behindDependency : {false, true})
            {
                ManyIndices state(static_cast<size_t>(count));
                // Without a dependency the flag is true from the start, so the same check inside
                // the job serves both cases.
                state.dependencyDone = !behindDependency;
                JobFence dependency;
                if (behindDependency)
                    ScheduleJob(
                        dependency,
                        [](void* u)
                        {
                            // The delay makes it likely that the for-each is scheduled while its
                            // dependency is still unfinished, which is the case worth testing.
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            static_cast<ManyIndices*>(u)->dependencyDone = true;
                        },
                        &state, kJobGroupImmediate);
                JobFence fence;
                ScheduleJobForEachDepends(
                    fence,
                    [](void* u, unsigned index)
                    {
                        ManyIndices* s = static_cast<ManyIndices*>(u);
                        if (!IsMainThread())
                            s->offMainThread.fetch_add(1);
                        if (!s->dependencyDone.load())
                            s->ranBeforeDependency = true;
                        s->calls[index].fetch_add(1);
                        s->done.fetch_add(1);
                    },
                    &state, count, dependency,
                    [](void* u)
                    {
                        ManyIndices* s = static_cast<ManyIndices*>(u);
                        s->combines.fetch_add(1);
                        s->combineSawAll = s->done.load() == static_cast<int>(s->calls.size());
                    },
                    kind);
                SyncFence(fence);
                // Already complete by now when there is one, since the for-each waited for it;
                // this clears the fence. In the other case the fence is empty and counts as done.
                SyncFence(dependency);
                SCOPED_TRACE(testing::Message() << "count " << count << ", kind " << kind << ", dependency "
                                                << behindDependency);
                int wrong = 0;
                for (const std::atomic<int>& c : state.calls)
                    wrong += c.load() != 1 ? 1 : 0;
                EXPECT_EQ(0, wrong);
                EXPECT_EQ(1, state.combines.load());
                EXPECT_TRUE(state.combineSawAll.load());
                EXPECT_FALSE(state.ranBeforeDependency.load());
                // A main-thread group has no other thread to run it, so the SyncFence above must
                // have executed all its indices itself, however many there were.
                if (kind == kJobGroupMainThread)
                {
                    EXPECT_EQ(0, state.offMainThread.load());
                }
            }
        }
    }
}

// Many jobs of one call run as runs over a copy of the pairs: the caller may reuse its
// array as soon as the call returns.
TEST_P(JobSystemWorkers, ManyJobsOfOneCallRunOnceEachFromACopyOfThePairs)
{
    const int kJobs = 300;
    std::vector<std::atomic<int>> calls(kJobs);
    std::vector<JobPair> pairs(kJobs);
    auto bump = [](void* u) { static_cast<std::atomic<int>*>(u)->fetch_add(1); };
    for (int round = 0; round < 10; ++round)
    {
        // Refilled in every round because the previous one wiped the pairs after scheduling.
        for (int i = 0; i < kJobs; ++i)
            pairs[static_cast<size_t>(i)] = JobPair{bump, &calls[static_cast<size_t>(i)]};
        JobFence fence;
        ScheduleMultipleJobs(fence, pairs.data(), kJobs, round % 2 == 0 ? kJobGroupImmediate : kJobGroupLazy);
        // Jobs may still be waiting to run at this point. One that read the caller's array and not
        // the copy would find a null function here.
        for (JobPair& p : pairs)
            p = JobPair{nullptr, nullptr};
        SyncFence(fence);
    }
    for (const std::atomic<int>& c : calls)
        EXPECT_EQ(10, c.load());
}

struct Chain
{
    std::mutex mutex;
    std::vector<int> order;
    void Add(int v)
    {
        // Steps of a working chain never overlap, but if the ordering broke, two could append at
        // once. The lock turns that into a wrong order the test can report, not a data race on the
        // vector.
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(v);
    }
};

struct Step
{
    Chain* chain;
    int value;
};

void RecordStep(void* user)
{
    Step* step = static_cast<Step*>(user);
    step->chain->Add(step->value);
}

TEST_P(JobSystemWorkers, DependenciesRunInOrderForEveryKind)
{
    const int kinds[] = {kJobGroupImmediate, kJobGroupLazy};
    // Even steps take the first kind and odd steps the second, so the four pairings cover each
    // kind depending on itself and on the other.
    for (int firstKind : kinds)
        for (int secondKind : kinds)
        {
            Chain chain;
            const int kSteps = 8;
            Step steps[kSteps];
            JobFence fences[kSteps];
            for (int i = 0; i < kSteps; ++i)
            {
                steps[i] = Step{&chain, i};
                // Step 0 gets an empty fence, which means no dependency; each later step hangs on
                // the one before it.
                ScheduleJobDepends(fences[i], &RecordStep, &steps[i], i > 0 ? fences[i - 1] : JobFence(),
                                   i % 2 == 0 ? firstKind : secondKind);
            }
            // Only the last fence is waited for, so this wait has to bring the whole chain to
            // completion, lazy groups included.
            SyncFence(fences[kSteps - 1]);
            ASSERT_EQ(size_t(kSteps), chain.order.size());
            for (int i = 0; i < kSteps; ++i)
                EXPECT_EQ(i, chain.order[i]);
            for (JobFence& f : fences)
            {
                EXPECT_TRUE(IsFenceDone(f));
                SyncFence(f);
            }
        }
}

TEST_P(JobSystemWorkers, JobsBehindARunningDependencyWaitForIt)
{
    std::atomic<bool> release{false};
    std::atomic<bool> firstDone{false};
    std::atomic<bool> secondSawFirst{false};
    struct Shared
    {
        std::atomic<bool>* release;
        std::atomic<bool>* firstDone;
        std::atomic<bool>* secondSawFirst;
    } shared{&release, &firstDone, &secondSawFirst};
    JobFence first;
    JobFence second;
    ScheduleJob(
        first,
        [](void* u)
        {
            Shared* s = static_cast<Shared*>(u);
            // Holds the first job open until the test lets go, so that the second is certain to be
            // scheduled behind an unfinished dependency.
            while (!s->release->load())
                std::this_thread::yield();
            s->firstDone->store(true);
        },
        &shared, kJobGroupImmediate);
    ScheduleJobDepends(
        second,
        [](void* u)
        {
            Shared* s = static_cast<Shared*>(u);
            s->secondSawFirst->store(s->firstDone->load());
        },
        &shared, first, kJobGroupImmediate);
    EXPECT_FALSE(IsFenceDone(second));
    // Must come before the wait: with no workers the waiting thread runs the first job itself and
    // would spin in it for ever.
    release = true;
    SyncFence(second);
    EXPECT_TRUE(secondSawFirst.load());
    SyncFence(first);
}

TEST_P(JobSystemWorkers, MultipleJobsBatchesAndCombinedFences)
{
    std::atomic<int> counter{0};
    auto bump = [](void* u) { static_cast<std::atomic<int>*>(u)->fetch_add(1); };
    JobPair pairs[6];
    for (JobPair& p : pairs)
        p = JobPair{bump, &counter};
    JobFence fence;
    ScheduleMultipleJobs(fence, pairs, 6);
    SyncFence(fence);
    EXPECT_EQ(6, counter.load());

    {
        JobBatchDispatcher batch(0, 3);
        JobFence fences[10];
        for (JobFence& f : fences)
            batch.ScheduleJob(f, bump, &counter);
        batch.KickJobs();
        for (JobFence& f : fences)
            SyncFence(f);
    }
    // The counter is not reset in between: 6 from the multiple-job call plus 10 from the batch.
    EXPECT_EQ(16, counter.load());

    std::atomic<int> iterations{0};
    auto iterate = [](void* u, unsigned) { static_cast<std::atomic<int>*>(u)->fetch_add(1); };
    JobFence combined;
    BeginCombinedJobFence(combined, 3);
    ScheduleJobForEachIntoCombinedFence(combined, iterate, &iterations, 4, JobFence(), nullptr);
    ScheduleJobForEachIntoCombinedFence(combined, iterate, &iterations, 5, JobFence(), nullptr);
    ScheduleJobForEachIntoCombinedFence(combined, iterate, &iterations, 6, JobFence(), nullptr);
    EndCombinedJobFence(combined);
    // One wait covers all the for-eaches added between Begin and End: 4 + 5 + 6 = 15 iterations.
    SyncFence(combined);
    EXPECT_EQ(15, iterations.load());
}

TEST_P(JobSystemWorkers, MainThreadJobsRunOnlyOnTheMainThread)
{
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{false};
    struct S
    {
        std::atomic<int>* ran;
        std::atomic<bool>* onMain;
    } s{&ran, &onMain};
    auto job = [](void* u)
    {
        S* state = static_cast<S*>(u);
        state->onMain->store(IsMainThread());
        state->ran->fetch_add(1);
    };
    JobFence fence;
    ScheduleJob(fence, job, &s, kJobGroupMainThread);
    // Gives the workers a chance to take the job wrongly; nothing has waited for it yet, so it
    // must still be untouched afterwards.
    for (int i = 0; i < 200; ++i)
        std::this_thread::yield();
    EXPECT_EQ(0, ran.load());
    EXPECT_FALSE(IsFenceDone(fence));
    EXPECT_TRUE(ExecuteMainThreadJob());
    EXPECT_EQ(1, ran.load());
    EXPECT_TRUE(onMain.load());
    EXPECT_TRUE(IsFenceDone(fence));
    // The only main-thread job has run, so there is nothing left to execute and the call says so.
    EXPECT_FALSE(ExecuteMainThreadJob());

    // Waiting for one runs it too, and work behind it waits for it.
    JobFence second;
    JobFence after;
    ScheduleJob(second, job, &s, kJobGroupMainThread);
    ScheduleJobDepends(after, job, &s, second, kJobGroupImmediate);
    SyncFence(after);
    // One run from the first part and two from here. The onMain flag is not checked again, because
    // the job behind the main-thread one may run on a worker and overwrite it.
    EXPECT_EQ(3, ran.load());
    SyncFence(second);
}

TEST_P(JobSystemWorkers, FencesOfRecycledGroupsStayDone)
{
    std::atomic<int> counter{0};
    auto bump = [](void* u) { static_cast<std::atomic<int>*>(u)->fetch_add(1); };
    JobFence old;
    ScheduleJob(old, bump, &counter);
    // SyncFence clears the fence it is given, so a copy is needed to keep the group and tag.
    // Reusing the group only raises its tag, which leaves the copy's tag reached for good.
    JobFence copy = old;
    SyncFence(old);
    for (int i = 0; i < 50; ++i)
    {
        JobFence f;
        ScheduleJob(f, bump, &counter);
        EXPECT_TRUE(IsFenceDone(copy));
        SyncFence(f);
    }
    EXPECT_TRUE(IsFenceDone(copy));
    EXPECT_EQ(51, counter.load());

    JobFence root = GetJobQueue().GetRootFence();
    EXPECT_FALSE(IsFenceDone(root));
    JobFence afterRoot;
    // The root fence never reports done, yet a job that depends on it runs, because it stands for
    // having no dependency.
    ScheduleJobDepends(afterRoot, bump, &counter, root);
    SyncFence(afterRoot);
    EXPECT_EQ(52, counter.load());

    // Count 0 schedules nothing and leaves a pending fence pending.
    JobFence pending;
    ScheduleJob(pending, bump, &counter, kJobGroupMainThread);
    // The null array is not touched when the count is 0. Had the call replaced the fence with an
    // empty one, the check below would see it as done.
    ScheduleMultipleJobs(pending, nullptr, 0);
    EXPECT_FALSE(IsFenceDone(pending));
    SyncFence(pending);
    EXPECT_EQ(53, counter.load());
}

// One thread schedules one-job groups that other threads finish, so the groups come
// back to it through the shared pool; a for-each with a combine keeps a group's own
// job record beside records from the pools. Every job runs once, fences of groups
// that were reused stay done for any thread that reads them, and after the first
// round the pools stop growing.
TEST_P(JobSystemWorkers, GroupsFinishedElsewhereComeBackAndOldFencesStayDone)
{
    const int kJobs = 600;
    const int kRounds = 40;
    std::vector<std::atomic<int>> runs(kJobs);
    auto bump = [](void* u) { static_cast<std::atomic<int>*>(u)->fetch_add(1); };
    struct ForEach
    {
        std::atomic<int> indices{0};
        std::atomic<int> combines{0};
        std::atomic<bool> combineEarly{false};
    } forEach;
    std::vector<JobFence> fences(kJobs);
    std::vector<JobFence> firstRound;
    std::atomic<bool> stop{false};
    std::atomic<bool> staleSeenPending{false};
    std::thread watcher;
    size_t blocksAfterFirstRound = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        for (int i = 0; i < kJobs; ++i)
            ScheduleJob(fences[i], bump, &runs[i], kJobGroupImmediate);
        JobFence loop;
        ScheduleJobForEach(
            loop, [](void* u, unsigned) { static_cast<ForEach*>(u)->indices.fetch_add(1); }, &forEach, 7,
            [](void* u)
            {
                ForEach* f = static_cast<ForEach*>(u);
                // The count runs on over all rounds, and each loop is waited for before the next
                // is scheduled, so a combine at the right time sees a multiple of 7: 7, 14, 21. A
                // value such as 12 means it ran before its group's indices were finished.
                if (f->indices.load() % 7 != 0)
                    f->combineEarly.store(true);
                f->combines.fetch_add(1);
            },
            kJobGroupImmediate);
        // Copied before the waits below, which clear the fences.
        if (round == 0)
            firstRound = fences;
        for (JobFence& f : fences)
            SyncFence(f);
        SyncFence(loop);
        if (round == 0)
        {
            blocksAfterFirstRound = GetJobPoolBlockCount();
            // Started once the first round is complete, so any fence it sees pending is an error.
            // The vector it reads is not changed any more, which is why it needs no lock.
            watcher = std::thread(
                [&]
                {
                    while (!stop.load())
                        for (const JobFence& f : firstRound)
                            if (!IsFenceDone(f))
                                staleSeenPending.store(true);
                });
        }
    }
    // The watcher loops until this is set, so the order of store and join matters.
    stop.store(true);
    watcher.join();
    for (int i = 0; i < kJobs; ++i)
        EXPECT_EQ(kRounds, runs[i].load()) << "job " << i;
    EXPECT_EQ(kRounds * 7, forEach.indices.load());
    EXPECT_EQ(kRounds, forEach.combines.load());
    EXPECT_FALSE(forEach.combineEarly.load());
    EXPECT_FALSE(staleSeenPending.load());
    for (const JobFence& f : firstRound)
        EXPECT_TRUE(IsFenceDone(f));
    // What may still be made after the first round: each thread caches up to 256
    // groups and 256 job records that the scheduler cannot reach, each group with its
    // carrier. A pool that lost what the finishing threads hand back would instead
    // grow by about a round's worth every round.
    const size_t threads = static_cast<size_t>(GetParam()) + 1;
    // The parameter equals the workers plus the main thread, and the one added covers the watcher.
    // With 5 processors the slack is 6 * 768 = 4608 blocks, whereas losing 600 groups in each of
    // the 39 later rounds would add 23400.
    EXPECT_LE(GetJobPoolBlockCount(), blocksAfterFirstRound + threads * 3 * 256);
}

// Threads schedule chains and wait for them at once; a bounded amount of work.
TEST_P(JobSystemWorkers, StressManySchedulersWithDependencies)
{
    const int kThreads = 3;
    const int kRounds = 150;
    std::atomic<int> total{0};
    std::atomic<bool> broken{false};
    auto worker = [&]()
    {
        for (int r = 0; r < kRounds; ++r)
        {
            struct Ctx
            {
                std::atomic<int> stage{0};
                std::atomic<int>* total;
                std::atomic<bool>* broken;
            } ctx;
            ctx.total = &total;
            ctx.broken = &broken;
            JobFence a, b;
            // The indices of a expect stage 0, its combine sets 1, and b expects 1. A job behind a
            // fence must therefore wait for the combine too, not just for the last index.
            ScheduleJobForEach(
                a,
                [](void* u, unsigned)
                {
                    Ctx* c = static_cast<Ctx*>(u);
                    if (c->stage.load() != 0)
                        c->broken->store(true);
                    c->total->fetch_add(1);
                },
                &ctx, 4, [](void* u) { static_cast<Ctx*>(u)->stage.store(1); },
                r % 3 == 0 ? kJobGroupLazy : kJobGroupImmediate);
            // The two remainders differ in step, so rounds 0 to 3 already go through all four
            // pairings of lazy and immediate.
            ScheduleJobDepends(
                b,
                [](void* u)
                {
                    Ctx* c = static_cast<Ctx*>(u);
                    if (c->stage.load() != 1)
                        c->broken->store(true);
                    c->total->fetch_add(1);
                },
                &ctx, a, r % 2 == 0 ? kJobGroupLazy : kJobGroupImmediate);
            // The context lives on this round's stack, so both groups must be finished before the
            // iteration ends. Waiting for b implies a, and the second call then just clears its
            // fence.
            SyncFence(b);
            SyncFence(a);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker);
    // The calling thread takes part as well, hence the kThreads + 1 in the total: 4 threads * 150
    // rounds * 5 runs = 3000, where 5 is four indices and one dependent job.
    worker();
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(broken.load());
    EXPECT_EQ((kThreads + 1) * kRounds * 5, total.load());
}

// Several threads schedule for-eaches of many indices at once, each waited for by its
// maker, while the workers split and steal their runs.
TEST_P(JobSystemWorkers, ConcurrencyManySchedulersSplitRunsOfIndices)
{
    const int kThreads = 3;
    const int kRounds = 60;
    const int kIndices = 700;
    std::atomic<int64_t> total{0};
    std::atomic<bool> broken{false};
    auto worker = [&]()
    {
        std::vector<std::atomic<int>> calls(kIndices);
        for (int r = 0; r < kRounds; ++r)
        {
            // Each scheduling thread has its own counters, and its previous for-each has been
            // waited for, so no job is using them and relaxed stores are enough.
            for (std::atomic<int>& c : calls)
                c.store(0, std::memory_order_relaxed);
            struct Ctx
            {
                std::vector<std::atomic<int>>* calls;
                std::atomic<int64_t>* total;
                std::atomic<int> combines{0};
            } ctx{&calls, &total};
            JobFence fence;
            ScheduleJobForEach(
                fence,
                [](void* u, unsigned index)
                {
                    Ctx* c = static_cast<Ctx*>(u);
                    (*c->calls)[index].fetch_add(1);
                    c->total->fetch_add(1);
                },
                &ctx, kIndices, [](void* u) { static_cast<Ctx*>(u)->combines.fetch_add(1); },
                r % 3 == 0 ? kJobGroupLazy : kJobGroupImmediate);
            SyncFence(fence);
            // Checked per round and not only in the total, because one index run twice and another
            // skipped would cancel out there.
            if (ctx.combines.load() != 1)
                broken.store(true);
            for (const std::atomic<int>& c : calls)
                if (c.load() != 1)
                    broken.store(true);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(broken.load());
    EXPECT_EQ(int64_t(kThreads + 1) * kRounds * kIndices, total.load());
}

// These give 0, 1 and 4 workers: all work done by waiting threads, a single worker beside them,
// and real competition between workers.
INSTANTIATE_TEST_SUITE_P(Processors, JobSystemWorkers, ::testing::Values(1, 2, 5));

TEST(JobSystemZeroWorkers, WaitedForGroupsRunOnTheWaitingThread)
{
    ScopedJobSystem system(1);
    EXPECT_EQ(1, CalculateJobCountWithMinIndices(1000, 1));
    std::set<ThreadID> threads;
    std::mutex mutex;
    struct S
    {
        std::set<ThreadID>* threads;
        std::mutex* mutex;
    } s{&threads, &mutex};
    auto record = [](void* u, unsigned)
    {
        S* state = static_cast<S*>(u);
        std::lock_guard<std::mutex> lock(*state->mutex);
        state->threads->insert(GetCurrentThreadID());
    };
    JobFence lazy, other;
    ScheduleJobForEach(lazy, record, &s, 8, nullptr, kJobGroupLazy);
    ScheduleJobForEach(other, record, &s, 3, nullptr, kJobGroupLazy);
    // With no workers and lazy groups, nothing can have run before this thread waits or asks for a
    // job.
    EXPECT_FALSE(IsFenceDone(lazy));
    SyncFence(lazy);
    // After the wait one lazy group was released to the stack; running one job
    // at a time finishes it.
    while (ExecuteOneJobIfAvailable())
    {
    }
    EXPECT_TRUE(IsFenceDone(other));
    // A single ID in the set shows that all 11 indices of both groups ran on one thread, and the
    // next check that it was this one.
    ASSERT_EQ(1u, threads.size());
    EXPECT_EQ(GetCurrentThreadID(), *threads.begin());
}

TEST(JobSystemZeroWorkers, SteadyStateSchedulingAllocatesNothing)
{
    ScopedJobSystem system(1);
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemThread);
    ASSERT_NE(nullptr, allocator);
    std::atomic<int> counter{0};
    auto bump = [](void* u, unsigned) { static_cast<std::atomic<int>*>(u)->fetch_add(1); };
    auto round = [&]()
    {
        JobFence a, b;
        ScheduleJobForEach(a, bump, &counter, 4, nullptr, kJobGroupImmediate);
        ScheduleJobForEach(b, bump, &counter, 4, nullptr, kJobGroupLazy);
        SyncFence(b);
        SyncFence(a);
    };
    // The warm-up rounds let the pools make the groups and records that a round needs; from then
    // on the same ones must be reused, so the allocation count has to stand still.
    for (int i = 0; i < 5; ++i)
        round();
    int before = allocator->GetNumberOfAllocations();
    for (int i = 0; i < 100; ++i)
        round();
    EXPECT_EQ(before, allocator->GetNumberOfAllocations());
    // The 5 warm-up rounds count too: 105 rounds of 4 + 4 indices make 840.
    EXPECT_EQ(105 * 8, counter.load());
}

TEST(JobSystemShutdown, QueuedJobsAreNotRun)
{
    std::atomic<int> counter{0};
    auto bump = [](void* u) { static_cast<std::atomic<int>*>(u)->fetch_add(1); };
    // Created by hand and not through the scoped object, because the queue has to be destroyed in
    // the middle of the body to look at what is left.
    CreateJobSystem("Talvo Job System", "Worker Thread", 1);
    JobFence lazy;
    ScheduleJob(lazy, bump, &counter, kJobGroupLazy);
    // The fence is deliberately not waited for, as that would run the job. After this call it must
    // not be used either, since teardown frees the groups.
    DestroyJobSystem();
    EXPECT_EQ(0, counter.load());
    EXPECT_FALSE(JobSystemExists());
}
} // namespace
