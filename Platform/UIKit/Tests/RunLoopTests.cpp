/*
 * Drives run loops, timers, display links, operation queues and conditions, and records the order
 * in which their callbacks run. Most main loop tests use a manual clock, so time moves when the
 * test advances it and a following RunUntilIdle runs what came due. Selector calls reach a small
 * recorder object through its registered class. The tests with worker threads join them, or wait
 * for the queue, before reading results or letting captured locals go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/UIKit/QuartzCore.h"
#include "Platform/UIKit/RunLoop.h"

using namespace uikit;

namespace
{
// Target for selector calls. PerformSelector and DisplayLink find its methods by the names
// registered in StaticClass, not through the C++ type.
class Recorder : public Object
{
    UIKIT_OBJECT_CLASS(Recorder)
public:
    // Notes whether an argument came along, which lets the cancel test tell its second request
    // from one without an argument.
    void Called(Object* argument) { log.push_back(argument != nullptr ? "perform+arg" : "perform"); }
    void Tick(DisplayLink* link) { ++ticks; }
    std::vector<std::string> log;
    int ticks = 0;
};

// The function-local static defines the class on the first call and returns the same one
// afterwards. The third argument, where other test classes pass a factory, is null because the
// tests make recorders with New.
Class& Recorder::StaticClass()
{
    static Class& cls = Class::Define("TestRunLoopRecorder", &Object::StaticClass(), nullptr,
                                      [](Class::Definition& d)
                                      {
                                          d.Method("called:", &Recorder::Called);
                                          d.Method("tick:", &Recorder::Tick);
                                      });
    return cls;
}

// Starts each test at time 100.0 with the main loop drained. The main loop is shared by the whole
// process, so work left by an earlier test would otherwise show up in this test's log.
struct ManualClockFixture : ::testing::Test
{
    void SetUp() override
    {
        ManualClock::Install(100.0);
        RunLoop::Main().RunUntilIdle(); // nothing left over from other tests
    }
    void TearDown() override { ManualClock::Uninstall(); }
};
} // namespace

// The work is queued in the order input, block, perform, which differs from the order expected in
// the log, so the result can come from the loop's own ranking alone.
TEST_F(ManualClockFixture, OnePassRunsTimersThenBlocksThenInputThenObservers)
{
    RunLoop& loop = RunLoop::Main();
    Ref<Recorder> recorder = New<Recorder>();
    std::vector<std::string>& log = recorder->log;
    // The observer outlives the test: it holds what it needs.
    auto observing = std::make_shared<bool>(true);
    // The observer stays on the main loop after the test. It therefore captures the flag and the
    // recorder by value, and clearing the flag at the end turns it into a no-op for later tests.
    loop.AddPassObserver(
        [observing, recorder]
        {
            if (*observing)
                recorder->log.push_back("observer");
        });
    loop.PostInputEvent([&] { log.push_back("input"); });
    DispatchMainAsync([&] { log.push_back("main queue"); });
    loop.PerformSelector(recorder.Get(), "called:", nullptr, 0); // delay 0: a timer due now
    loop.ScheduleTimer(0.5, false, [&] { log.push_back("later timer"); });

    EXPECT_TRUE(loop.RunOnce());
    // One pass covers everything that is due. The timer set for 100.5 is missing because the clock
    // still reads 100.0.
    EXPECT_EQ(log, (std::vector<std::string>{"perform", "main queue", "input", "observer"}));

    // Not yet due: an idle run returns without waiting on the manual clock.
    log.clear();
    loop.RunUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"observer"}));
    ManualClock::Advance(0.5);
    log.clear();
    loop.RunUntilIdle();
    // Two observer entries mean two passes: the first fires the timer at 100.5, the second finds
    // nothing to do and ends the idle run.
    EXPECT_EQ(log, (std::vector<std::string>{"later timer", "observer", "observer"}));
    *observing = false;
}

TEST_F(ManualClockFixture, InputDrainBeforeAPastDateHandlesOnlyWaitingInput)
{
    RunLoop& loop = RunLoop::Main();
    std::vector<std::string> log;
    loop.ScheduleTimer(0, false, [&] { log.push_back("timer"); });
    DispatchMainAsync([&] { log.push_back("block"); });
    loop.PostInputEvent([&] { log.push_back("touch"); });
    loop.PostInputEvent([&] { log.push_back("key"); });

    // With the manual clock at 100 this is 90, a limit that has already passed, so the call may
    // handle what is waiting but has no time to wait for more.
    const double past = CurrentTime() - 10;
    EXPECT_TRUE(loop.AcceptInputForMode(kRunLoopCommonModes, past));
    EXPECT_EQ(log, (std::vector<std::string>{"touch", "key"}));
    EXPECT_FALSE(loop.AcceptInputForMode(kRunLoopCommonModes, past)); // nothing left: returns at once
    // The timer and the block were held back, not dropped. Running them here also matters because
    // they capture the local log by reference.
    loop.RunUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"touch", "key", "timer", "block"}));

    // With the system clock a past date never waits either.
    ManualClock::Uninstall();
    // The steady clock is independent of the manual one, so it measures the real time spent in the
    // call.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(loop.AcceptInputForMode(kDefaultRunLoopMode, CurrentTime() - 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(ManualClockFixture, CancelledPerformsDoNotRun)
{
    RunLoop& loop = RunLoop::Main();
    Ref<Recorder> recorder = New<Recorder>();
    Ref<Recorder> argument = New<Recorder>();
    loop.PerformSelector(recorder.Get(), "called:", argument.Get(), 0);
    // One reference is the local one, the other belongs to the pending request.
    EXPECT_EQ(argument->RetainCount(), 2); // kept until the call ran
    // Cancelling names the target alone and drops its request whatever the selector or argument.
    loop.CancelPerformRequests(recorder.Get());
    loop.RunUntilIdle();
    EXPECT_TRUE(recorder->log.empty());
    loop.PerformSelector(recorder.Get(), "called:", argument.Get(), 0);
    loop.RunUntilIdle();
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"perform+arg"}));
    // Back to 1, so both the cancelled request and the one that ran have let go of the argument.
    EXPECT_EQ(argument->RetainCount(), 1);
}

TEST_F(ManualClockFixture, DisplayLinkFiresEveryNthRefreshAndNotWhilePaused)
{
    Ref<Recorder> recorder = New<Recorder>();
    Ref<DisplayLink> link = DisplayLink::Create(recorder.Get(), "tick:");
    link->SetFrameInterval(3);
    link->SetFrameInterval(0); // ignored
    EXPECT_EQ(link->FrameInterval(), 3);
    link->AddToRunLoop(RunLoop::Main(), kRunLoopCommonModes);
    auto refresh = [](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The order matters: the clock moves first, so the link stamps the new time, then the
            // refresh is announced, then the loop runs the tick. Checking ticks without running
            // the loop would be too early.
            ManualClock::Advance(DisplayLink::kRefreshPeriod);
            DisplayLink::Vsync();
            RunLoop::Main().RunUntilIdle();
        }
    };
    refresh(2);
    EXPECT_EQ(recorder->ticks, 0);
    refresh(1);
    EXPECT_EQ(recorder->ticks, 1);
    EXPECT_DOUBLE_EQ(link->Timestamp(), CurrentTime());
    refresh(6);
    // Nine refreshes at an interval of 3 give three ticks.
    EXPECT_EQ(recorder->ticks, 3);

    link->SetPaused(true);
    refresh(9);
    EXPECT_EQ(recorder->ticks, 3);
    link->SetPaused(false);
    // The pause began right after a tick, so the count stood at zero. Two refreshes are not enough
    // and the third one fires.
    refresh(2); // counting starts where it stopped: paused refreshes did not count
    EXPECT_EQ(recorder->ticks, 3);
    refresh(1);
    EXPECT_EQ(recorder->ticks, 4);

    link->Invalidate();
    refresh(3);
    EXPECT_EQ(recorder->ticks, 4);
    EXPECT_EQ(recorder->RetainCount(), 1); // the link let go of its target
}

TEST(RunLoop, EachThreadHasItsOwnLoop)
{
    RunLoop* mainLoop = &RunLoop::Main();
    // Written by the worker and read after the join, which orders the two accesses. From then on
    // it is just compared, not followed.
    RunLoop* workerLoop = nullptr;
    std::atomic<bool> ran{false};
    std::thread worker(
        [&]
        {
            workerLoop = &RunLoop::Current();
            EXPECT_FALSE(RunLoop::IsMainThread());
            workerLoop->PerformBlock([&] { ran = true; });
            // The block runs inside this call; the limit of 10 ms ends the run.
            workerLoop->RunUntilDate(CurrentTime() + 0.01);
        });
    worker.join();
    EXPECT_NE(workerLoop, mainLoop);
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(&RunLoop::Current(), mainLoop);
}

// Run returns once no source and no timer is left: here a source that removes itself after
// three passes and a timer due in 20 ms, on a worker's own loop.
// A timer asked for on the system's clock keeps the time it had left when a host takes the
// manual clock: it comes due after that much manual time, not at the system clock's date.
TEST(RunLoop, TimersOfTheSystemClockKeepTheirTimeLeftOnTheManualClock)
{
    // This test takes no fixture because the timer has to be made on the system clock before the
    // manual one is installed.
    ManualClock::Uninstall();
    RunLoop& loop = RunLoop::Main();
    loop.RunUntilIdle(); // nothing left over from other tests
    bool fired = false;
    Ref<Timer> timer = loop.ScheduleTimer(2.0, false, [&] { fired = true; });
    ManualClock::Install(10.0);
    // The 2 seconds left are added to the new clock's 10. The tolerance covers the real time that
    // passes between scheduling and installing.
    EXPECT_NEAR(timer->FireDate(), 12.0, 0.1);
    // At 11.5 the timer is still waiting; the next step reaches 12.1 and it fires.
    ManualClock::Advance(1.5);
    loop.RunUntilIdle();
    EXPECT_FALSE(fired);
    ManualClock::Advance(0.6);
    loop.RunUntilIdle();
    EXPECT_TRUE(fired);
    // Taken again, the manual clock moves no timer.
    Ref<Timer> later = loop.ScheduleTimer(5.0, false, [] {});
    const double date = later->FireDate();
    ManualClock::Install(500.0);
    EXPECT_EQ(later->FireDate(), date);
    // The main loop outlives the test, so the unfired timer is taken off it.
    later->Invalidate();
    ManualClock::Uninstall();
}

TEST(RunLoop, RunReturnsWhenNoSourceOrTimerIsLeft)
{
    // Reports itself signalled at every query, so it is performed on each pass until it removes
    // itself during its third Perform. The loop thus has to cope with a source leaving from inside
    // its own callback.
    struct CountingSource : RunLoopSource
    {
        RunLoop* loop = nullptr;
        int performed = 0;
        bool IsSignalled() const override { return true; }
        void Perform() override
        {
            if (++performed == 3)
                loop->RemoveSource(this);
        }
    };
    // The loop is given a plain pointer to the source, so the source lives out here and the join
    // keeps it alive for as long as the worker runs.
    CountingSource source;
    bool timerFired = false;
    std::thread worker(
        [&]
        {
            RunLoop& loop = RunLoop::Current();
            source.loop = &loop;
            loop.AddSource(&source, kRunLoopCommonModes);
            // Due after 20 ms, it gives Run a reason to go on once the source has gone. Were Run
            // to return with the source, timerFired would stay false.
            loop.ScheduleTimer(0.02, false, [&] { timerFired = true; });
            loop.Run();
            loop.Run(); // nothing attached: returns at once
        });
    worker.join();
    EXPECT_EQ(source.performed, 3);
    EXPECT_TRUE(timerFired);
}

TEST(OperationQueue, RunsEverythingWithinItsConcurrencyLimit)
{
    Ref<OperationQueue> queue = New<OperationQueue>();
    queue->SetName("com.talvo3d.TestQueue");
    queue->SetMaxConcurrentOperationCount(3);
    std::atomic<int> done{0};
    std::atomic<int> onOwnQueue{0};
    for (int i = 0; i < 24; ++i)
        queue->AddOperationWithBlock(
            [&]
            {
                // The short sleep makes operations overlap, so the limit of 3 is really put to the
                // test with 24 of them.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                onOwnQueue += OperationQueue::Current() == queue.Get() ? 1 : 0;
                ++done;
            });
    // The blocks refer to locals by reference, so nothing may be left running when the test
    // returns.
    queue->WaitUntilAllOperationsAreFinished();
    EXPECT_EQ(done.load(), 24);
    EXPECT_EQ(onOwnQueue.load(), 24);
    EXPECT_EQ(OperationQueue::Current(), nullptr);
    // The peak is given as a range from 1 to 3, because how many workers overlap depends on the
    // thread scheduler.
    EXPECT_LE(queue->PeakConcurrency(), 3u);
    EXPECT_GE(queue->PeakConcurrency(), 1u);
    EXPECT_EQ(queue->OperationCount(), 0u);
    EXPECT_EQ(queue->Name(), "com.talvo3d.TestQueue");
}

TEST(OperationQueue, StopWorkersWaitsForTheRunningJoinsAndLeavesTheQueueUsable)
{
    Ref<OperationQueue> queue = New<OperationQueue>();
    queue->SetMaxConcurrentOperationCount(2);
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    for (int i = 0; i < 2; ++i)
        queue->AddOperationWithBlock(
            [&]
            {
                ++started;
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++finished;
            });
    // Both slots must be occupied before the third operation is added. Otherwise it could start at
    // once instead of waiting in the queue.
    while (started.load() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Waiting behind the two running ones: dropped by the stop, never run.
    std::atomic<bool> droppedRan{false};
    queue->AddOperationWithBlock([&] { droppedRan = true; });
    // StopWorkers blocks this thread until the running operations end, so another thread has to
    // release them. The 20 ms let the stop begin first.
    std::thread releaser(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release = true;
        });
    queue->StopWorkers();
    EXPECT_EQ(finished.load(), 2) << "the stop waits for what runs";
    EXPECT_EQ(queue->WorkerCount(), 0u);
    EXPECT_EQ(queue->OperationCount(), 0u);
    releaser.join();
    EXPECT_FALSE(droppedRan.load());

    // A later operation gets a new worker.
    std::atomic<bool> later{false};
    queue->AddOperationWithBlock([&] { later = true; });
    queue->WaitUntilAllOperationsAreFinished();
    EXPECT_TRUE(later.load());
    // The stop took the count to 0, and one new operation brings back one worker although the
    // limit is 2.
    EXPECT_EQ(queue->WorkerCount(), 1u);
    queue->StopWorkers();
    EXPECT_EQ(queue->WorkerCount(), 0u);
}

TEST(Condition, SignalWakesAWaiterAndDatesTimeOut)
{
    Ref<Condition> condition = New<Condition>();
    bool ready = false;
    std::thread signaller(
        [&]
        {
            condition->Lock();
            ready = true;
            condition->Signal();
            condition->Unlock();
        });
    condition->Lock();
    // The flag is tested under the lock and in a loop. If the signaller ran first, ready is
    // already true and the wait is skipped, so its signal is not missed; a wake-up without the
    // flag just waits again.
    while (!ready)
        condition->Wait();
    EXPECT_FALSE(condition->WaitUntilDate(CurrentTime() + 0.01)); // nobody signals again
    condition->Unlock();
    signaller.join();
}
