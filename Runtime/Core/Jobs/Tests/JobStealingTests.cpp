#include "Runtime/Core/Jobs/JobDeque.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Threads/CurrentThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

// Named, so that the helpers do not meet those of other tests in a jumbo batch.
namespace JobStealingTests
{
namespace
{
using Clock = std::chrono::steady_clock;
const auto kPatience = std::chrono::seconds(20);

// Waits for a condition without running jobs, so only workers can make it true.
template <class Condition>
bool WaitWithoutHelping(Condition condition)
{
    const auto deadline = Clock::now() + kPatience;
    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool WaitForFenceWithoutHelping(const JobFence& fence)
{
    return WaitWithoutHelping([&] { return IsFenceDone(fence); });
}

struct ScopedJobSystem
{
    explicit ScopedJobSystem(int processors) { CreateJobSystem("Talvo Job System", "Worker Thread", processors); }
    ~ScopedJobSystem() { DestroyJobSystem(); }
};

using SmallDeque = WorkStealingDeque<int, 4>;

TEST(WorkStealingDeque, OwnerTakesNewestThievesOldestAndAFullDequeRefuses)
{
    SmallDeque deque;
    std::vector<int> items(SmallDeque::kCapacity + 1);
    EXPECT_EQ(nullptr, deque.Pop());
    EXPECT_EQ(nullptr, deque.Steal());
    for (int i = 0; i < SmallDeque::kCapacity; ++i)
        ASSERT_TRUE(deque.Push(&items[i]));
    EXPECT_FALSE(deque.Push(&items[SmallDeque::kCapacity]));
    EXPECT_EQ(&items[SmallDeque::kCapacity - 1], deque.Pop());
    EXPECT_EQ(&items[0], deque.Steal());
    EXPECT_EQ(&items[1], deque.Steal());
    // Room again once items left, also across the wrap of the ring.
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE(deque.Push(&items[SmallDeque::kCapacity]));
    EXPECT_FALSE(deque.Push(&items[0]));
    int taken = 0;
    while (deque.Pop() != nullptr)
        ++taken;
    EXPECT_EQ(SmallDeque::kCapacity, taken);
    EXPECT_TRUE(deque.LooksEmpty());
}

// A theft takes half of what it sees (one of two or three), oldest first, at most
// kMaxSteal; the owner keeps
// taking its newest while more than a theft could reach lies between, then the oldest.
TEST(WorkStealingDeque, ThievesTakeHalfOfTheOldestAndTheOwnerItsNewest)
{
    using Deque = WorkStealingDeque<int, 6>;
    Deque deque;
    std::vector<int> items(40);
    int* out[Deque::kMaxSteal];
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(deque.Push(&items[i]));
    ASSERT_EQ(Deque::kMaxSteal, deque.StealBatch(out, Deque::kMaxSteal));
    for (int i = 0; i < Deque::kMaxSteal; ++i)
        EXPECT_EQ(&items[i], out[i]);
    // At most what the caller asks for.
    ASSERT_EQ(3, deque.StealBatch(out, 3));
    EXPECT_EQ(&items[8], out[0]);
    EXPECT_EQ(&items[10], out[2]);
    // 29 left (11..39): the newest while 8 lie between it and the top.
    for (int i = 39; i >= 19; --i)
        ASSERT_EQ(&items[i], deque.Pop());
    for (int i = 11; i < 19; ++i)
        ASSERT_EQ(&items[i], deque.Pop());
    EXPECT_EQ(nullptr, deque.Pop());
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(deque.Push(&items[i]));
    ASSERT_EQ(2, deque.StealBatch(out, Deque::kMaxSteal));
    EXPECT_EQ(&items[0], out[0]);
    EXPECT_EQ(&items[1], out[1]);
    // Of three, one.
    ASSERT_EQ(1, deque.StealBatch(out, Deque::kMaxSteal));
    EXPECT_EQ(&items[2], out[0]);
    ASSERT_EQ(1, deque.StealBatch(out, Deque::kMaxSteal));
    ASSERT_EQ(1, deque.StealBatch(out, Deque::kMaxSteal));
    EXPECT_EQ(&items[4], out[0]);
    EXPECT_EQ(0, deque.StealBatch(out, Deque::kMaxSteal));
}

// The owner pushes and pops while thieves steal, one item or a batch per theft: every
// item is taken exactly once, including the last ones the owner and the thieves race
// for.
class WorkStealingDequeRace : public ::testing::TestWithParam<int>
{
};

TEST_P(WorkStealingDequeRace, EveryItemIsTakenOnceUnderConcurrentSteals)
{
    const int kItems = 400000;
    const int kThieves = 3;
    const int stealMost = GetParam();
    SmallDeque deque;
    std::vector<int> items(kItems);
    std::unique_ptr<std::atomic<int>[]> taken(new std::atomic<int>[kItems]);
    for (int i = 0; i < kItems; ++i)
    {
        items[i] = i;
        taken[i].store(0);
    }
    std::atomic<bool> ownerDone{false};
    std::atomic<int> total{0};
    auto take = [&](int* item)
    {
        taken[*item].fetch_add(1);
        total.fetch_add(1);
    };
    std::vector<std::thread> thieves;
    for (int t = 0; t < kThieves; ++t)
        thieves.emplace_back(
            [&]
            {
                int* batch[SmallDeque::kMaxSteal];
                while (!ownerDone.load() || !deque.LooksEmpty())
                {
                    const int count = deque.StealBatch(batch, stealMost);
                    for (int i = 0; i < count; ++i)
                        take(batch[i]);
                }
            });
    int next = 0;
    int round = 0;
    while (next < kItems)
    {
        // Short bursts of pushes, then the owner pops some or all of them back to back,
        // so the deque is often nearly empty and the owner's pops meet thefts of more
        // than one item.
        const bool popAll = ++round % 2 == 0;
        for (int burst = 0; burst < 5 && next < kItems;)
        {
            if (deque.Push(&items[next]))
            {
                ++next;
                ++burst;
            }
            else if (int* item = deque.Pop())
                take(item);
        }
        for (int pops = 0; pops < (popAll ? 5 : 2); ++pops)
            if (int* item = deque.Pop())
                take(item);
    }
    while (int* item = deque.Pop())
        take(item);
    ownerDone.store(true);
    for (std::thread& t : thieves)
        t.join();
    EXPECT_EQ(kItems, total.load());
    int wrong = 0;
    for (int i = 0; i < kItems; ++i)
        wrong += taken[i].load() != 1;
    EXPECT_EQ(0, wrong);
}

INSTANTIATE_TEST_SUITE_P(StealSizes, WorkStealingDequeRace, ::testing::Values(1, SmallDeque::kMaxSteal));

struct RunRecord
{
    std::atomic<int> runs{0};
    std::atomic<bool> onMainThread{false};
    std::atomic<ThreadID> thread{};

    void Mark()
    {
        thread.store(GetCurrentThreadID());
        onMainThread.store(IsMainThread());
        runs.fetch_add(1);
    }
};

void MarkRun(void* userData)
{
    static_cast<RunRecord*>(userData)->Mark();
}

// Waits, without helping, until every fence is done; false when that took too long.
bool WaitForAllFencesWithoutHelping(const std::vector<JobFence>& fences)
{
    return WaitWithoutHelping(
        [&]
        {
            for (const JobFence& f : fences)
                if (!IsFenceDone(f))
                    return false;
            return true;
        });
}

// Waits, without helping, for every fence; then each job ran once and on a worker.
void ExpectEveryJobRanOnceOnAWorker(std::vector<JobFence>& fences, const std::vector<RunRecord>& records)
{
    EXPECT_TRUE(WaitForAllFencesWithoutHelping(fences));
    int wrong = 0;
    for (const RunRecord& r : records)
        wrong += r.runs.load() != 1 || r.onMainThread.load();
    EXPECT_EQ(0, wrong);
    for (JobFence& f : fences)
        SyncFence(f);
}

class JobSystemStealing : public ::testing::TestWithParam<int>
{
protected:
    ScopedJobSystem m_System{GetParam()};
};

// A job posts a second job to its worker's own deque and then keeps its worker busy
// until that job has run: another worker has to steal it.
TEST_P(JobSystemStealing, AJobLeftInABusyWorkersDequeIsStolen)
{
    struct Poster
    {
        RunRecord posted;
        std::atomic<ThreadID> posterThread{};
        std::atomic<bool> sawIt{false};
        JobFence fence;
    } poster;
    auto post = [](void* userData)
    {
        Poster* p = static_cast<Poster*>(userData);
        p->posterThread.store(GetCurrentThreadID());
        ScheduleJob(p->fence, &MarkRun, &p->posted, kJobGroupImmediate);
        p->sawIt.store(WaitWithoutHelping([&] { return p->posted.runs.load() == 1; }));
    };
    JobFence fence;
    ScheduleJob(fence, post, &poster, kJobGroupImmediate);
    ASSERT_TRUE(WaitForFenceWithoutHelping(fence));
    SyncFence(fence);
    SyncFence(poster.fence);
    EXPECT_TRUE(poster.sawIt.load());
    EXPECT_EQ(1, poster.posted.runs.load());
    EXPECT_FALSE(poster.posted.onMainThread.load());
    EXPECT_FALSE(pthread_equal(poster.posterThread.load(), poster.posted.thread.load()));
}

// Jobs the main thread schedules sit in its own deque; when it never waits for them the
// workers take every one.
TEST_P(JobSystemStealing, WorkersEmptyTheMainThreadsDequeWhileItDoesNotWait)
{
    const int kJobs = 3000; // more than a deque holds: the rest goes to the shared stack
    std::vector<RunRecord> records(kJobs);
    std::vector<JobFence> fences(kJobs);
    for (int i = 0; i < kJobs; ++i)
        ScheduleJob(fences[i], &MarkRun, &records[i], kJobGroupImmediate);
    ExpectEveryJobRanOnceOnAWorker(fences, records);
}

// Workers take batches off the main thread's deque and keep the rest in their own. A
// job that holds its worker until every other job has run makes the others take that
// worker's share; jobs behind another job's fence still start only after it.
TEST_P(JobSystemStealing, BatchesLeftWithABlockedWorkerRunElsewhereAndDependenciesHold)
{
    const int kJobs = 600;
    const int kDependencyGap = 5;
    struct Job
    {
        std::atomic<int> runs{0};
        std::atomic<bool> done{false};
        std::atomic<bool> ranTooEarly{false};
        const Job* dependency = nullptr;
        std::atomic<int>* remaining = nullptr;
    };
    std::vector<Job> jobs(kJobs);
    std::atomic<int> remaining{kJobs - 1};
    std::atomic<bool> blockerSawAll{false};
    auto run = [](void* userData)
    {
        Job* job = static_cast<Job*>(userData);
        if (job->dependency != nullptr && !job->dependency->done.load())
            job->ranTooEarly.store(true);
        job->runs.fetch_add(1);
        job->done.store(true);
        job->remaining->fetch_sub(1);
    };
    struct Blocker
    {
        std::atomic<int>* remaining;
        std::atomic<bool>* sawAll;
    } blocker{&remaining, &blockerSawAll};
    auto block = [](void* userData)
    {
        Blocker* b = static_cast<Blocker*>(userData);
        b->sawAll->store(WaitWithoutHelping([&] { return b->remaining->load() == 0; }));
    };
    std::vector<JobFence> fences(kJobs);
    ScheduleJob(fences[0], block, &blocker, kJobGroupImmediate);
    for (int i = 1; i < kJobs; ++i)
    {
        jobs[i].remaining = &remaining;
        // Every third job waits for one scheduled a little before it.
        if (i % 3 == 0 && i > kDependencyGap)
        {
            jobs[i].dependency = &jobs[i - kDependencyGap];
            ScheduleJobDepends(fences[i], run, &jobs[i], fences[i - kDependencyGap], kJobGroupImmediate);
        }
        else
            ScheduleJob(fences[i], run, &jobs[i], kJobGroupImmediate);
    }
    EXPECT_TRUE(WaitForAllFencesWithoutHelping(fences));
    EXPECT_TRUE(blockerSawAll.load());
    int wrong = 0;
    for (int i = 1; i < kJobs; ++i)
        wrong += jobs[i].runs.load() != 1 || jobs[i].ranTooEarly.load();
    EXPECT_EQ(0, wrong);
    for (JobFence& f : fences)
        SyncFence(f);
}

INSTANTIATE_TEST_SUITE_P(Processors, JobSystemStealing, ::testing::Values(3, 5));

// A job waits for a fence of jobs it scheduled itself; with one worker that worker has
// to run them while it waits.
TEST(JobSystemWorkerWaits, AFenceWaitedOnFromAWorkerCompletes)
{
    for (int processors : {2, 3, 5})
    {
        ScopedJobSystem system(processors);
        struct Nested
        {
            RunRecord inner[16];
            std::atomic<int> seenAfterWait{0};
        } nested;
        auto outer = [](void* userData)
        {
            Nested* n = static_cast<Nested*>(userData);
            JobFence fences[16];
            for (int i = 0; i < 16; ++i)
                ScheduleJob(fences[i], &MarkRun, &n->inner[i], i % 2 ? kJobGroupImmediate : kJobGroupLazy);
            for (JobFence& f : fences)
                SyncFence(f);
            int seen = 0;
            for (RunRecord& r : n->inner)
                seen += r.runs.load();
            n->seenAfterWait.store(seen);
        };
        JobFence fence;
        ScheduleJob(fence, outer, &nested, kJobGroupImmediate);
        ASSERT_TRUE(WaitForFenceWithoutHelping(fence)) << processors;
        SyncFence(fence);
        EXPECT_EQ(16, nested.seenAfterWait.load()) << processors;
    }
}

class JobSystemIdle : public ::testing::TestWithParam<int>
{
protected:
    ScopedJobSystem m_System{GetParam()};

    bool AllWorkersAsleep()
    {
        return WaitWithoutHelping([] { return GetJobQueue().GetSleepingWorkerCount() == GetJobQueueThreadCount(); });
    }
};

// Idle workers end up asleep on the wake-up semaphore, and work posted then wakes them:
// nothing but a worker runs the job, since the main thread does not help.
TEST_P(JobSystemIdle, WorkersSleepWhenIdleAndAPostedJobWakesThem)
{
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE(AllWorkersAsleep()) << "round " << round;
        RunRecord record;
        JobFence fence;
        ScheduleJob(fence, &MarkRun, &record, round == 1 ? kJobGroupLazy : kJobGroupImmediate);
        ASSERT_TRUE(WaitForFenceWithoutHelping(fence)) << "round " << round;
        SyncFence(fence);
        EXPECT_EQ(1, record.runs.load());
        EXPECT_FALSE(record.onMainThread.load());
    }
}

// Threads that are neither workers nor the main thread post through the shared stack;
// with sleeping workers and nobody helping, all their jobs still run.
TEST_P(JobSystemIdle, ManyProducersPostingToASleepingSystem)
{
    const int kProducers = 6;
    const int kJobsEach = 200;
    ASSERT_TRUE(AllWorkersAsleep());
    std::vector<RunRecord> records(kProducers * kJobsEach);
    std::vector<JobFence> fences(records.size());
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&, p]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < kJobsEach; ++i)
                {
                    const int index = p * kJobsEach + i;
                    ScheduleJob(fences[index], &MarkRun, &records[index],
                                i % 3 == 0 ? kJobGroupLazy : kJobGroupImmediate);
                    if (i % 50 == 49)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // let workers doze off again
                }
            });
    go.store(true);
    for (std::thread& t : producers)
        t.join();
    ExpectEveryJobRanOnceOnAWorker(fences, records);
    EXPECT_TRUE(AllWorkersAsleep());
}

// Work the caller waits for at once: a single job runs on the caller's thread (a worker
// woken for it would find it gone), several run each index once, all done on return, and
// the workers woken for them go back to sleep.
TEST_P(JobSystemIdle, RunJobForEachIsDoneOnReturnAndRunsALoneJobHere)
{
    for (int count : {0, 1, 2, 3, 16})
    {
        ASSERT_TRUE(AllWorkersAsleep()) << count;
        std::vector<RunRecord> records(16);
        RunJobForEach([](void* userData, unsigned index) { static_cast<RunRecord*>(userData)[index].Mark(); },
                      records.data(), count);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(i < count ? 1 : 0, records[i].runs.load()) << count << " jobs, index " << i;
        if (count == 1)
        {
            EXPECT_TRUE(records[0].onMainThread.load());
        }
    }
    EXPECT_TRUE(AllWorkersAsleep());
}

// A group whose caller waits wakes one worker fewer, but never none for work left over:
// two jobs with a caller that does not help still both run on a worker.
TEST_P(JobSystemIdle, CallerWaitsGroupsStillWakeAWorkerForTheRest)
{
    ASSERT_TRUE(AllWorkersAsleep());
    RunRecord records[2];
    JobFence fence;
    ScheduleJobForEach(
        fence, [](void* userData, unsigned index) { static_cast<RunRecord*>(userData)[index].Mark(); }, records,
        2, nullptr, static_cast<int32_t>(kJobGroupImmediate) | kJobFlagCallerWaits);
    ASSERT_TRUE(WaitForFenceWithoutHelping(fence));
    SyncFence(fence);
    for (RunRecord& record : records)
    {
        EXPECT_EQ(1, record.runs.load());
        EXPECT_FALSE(record.onMainThread.load());
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, JobSystemIdle, ::testing::Values(2, 5));
} // namespace
} // namespace JobStealingTests
