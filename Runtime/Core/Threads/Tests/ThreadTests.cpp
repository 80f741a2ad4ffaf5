/*
 * Exercises the thread wrapper, the current-thread queries and the startup clock. Small entry
 * functions run on real threads and report through an atomic counter or a probe struct on the
 * test's stack, which is read after the join. Priority and sleep conversions are pure functions,
 * so tables of inputs check them without depending on the scheduler. The clock test installs a
 * replacement time source and removes it again, because every thread reads it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
TEST(Thread, WaitForExitOnANeverStartedThreadDoesNothing)
{
    LogCapture capture;
    Thread thread;
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(capture.messages().empty());
}

// Ends only when quit is signalled, so a test can rely on the thread still running until it calls
// WaitForExit(true).
void* PollQuit(void* data)
{
    Thread* self = static_cast<Thread*>(data);
    while (!self->IsQuitSignaled())
        Thread::Sleep(0.001);
    return nullptr;
}

TEST(Thread, QuitSignalEndsAPollingThread)
{
    Thread thread;
    thread.Run(&PollQuit, &thread);
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    // The quit flag outlives the join; only the next Run clears it.
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.HasThreadHandle());
}

std::atomic<int> s_Counter{0};
void* CountUp(void*)
{
    for (int i = 0; i < 1000; ++i)
        s_Counter.fetch_add(1);
    return nullptr;
}

TEST(Thread, WaitWithoutQuitBlocksUntilTheEntryEnds)
{
    // The counter is global, so it is set back to zero in case the test is repeated in one
    // process.
    s_Counter = 0;
    Thread thread;
    thread.Run(&CountUp, nullptr);
    thread.WaitForExit(false);
    EXPECT_EQ(s_Counter.load(), 1000);
    EXPECT_FALSE(thread.IsQuitSignaled());
    // A joined thread may run again.
    thread.Run(&CountUp, nullptr);
    thread.WaitForExit();
    // The second run adds to the first, 1000 + 1000, which shows that the entry really ran again.
    EXPECT_EQ(s_Counter.load(), 2000);
}

struct NameProbe
{
    char name[32];
    bool mainThread;
};

void* ReadName(void* data)
{
    NameProbe* probe = static_cast<NameProbe*>(data);
    pthread_getname_np(pthread_self(), probe->name, sizeof(probe->name));
    // Asked on the new thread itself, as the answer depends on the calling thread.
    probe->mainThread = IsMainThread();
    return nullptr;
}

TEST(Thread, NamesAreCutToFifteenCharacters)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // "Background Work" is exactly 15 characters, which with the terminator fills the platform's
    // 16-byte limit.
    const Case cases[] = {{"TalvoPreload", "TalvoPreload"}, {"Background Workers Pool", "Background Work"}};
    for (const Case& c : cases)
    {
        NameProbe probe{};
        Thread thread;
        thread.SetName(c.name);
        // The thread writes into this stack object, so the join below must come before probe
        // leaves scope.
        thread.Run(&ReadName, &probe);
        thread.WaitForExit();
        EXPECT_STREQ(probe.name, c.expected);
        EXPECT_FALSE(probe.mainThread);
    }
}

TEST(Thread, PriorityTargets)
{
    struct Case
    {
        int priority;
        int defaultPriority;
        int minimum;
        int maximum;
        int expected;
    };
    // Below normal lies halfway between minimum and default: 15 + (31 - 15) / 2 = 23. With a
    // default of 16 the integer division gives 15 + 1 / 2 = 15. Priority 3 has no named level and
    // falls to the minimum.
    const Case cases[] = {
        {kBelowNormalPriority, 31, 15, 47, 23}, {kBelowNormalPriority, 16, 15, 47, 15}, {kHighestPriority, 31, 15, 47, 47},
        {kNormalPriority, 31, 15, 47, 31},      {3, 31, 15, 47, 15},                    {kLowestPriority, 31, 15, 47, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Thread::TargetSchedulingPriority(c.priority, c.defaultPriority, c.minimum, c.maximum), c.expected);

    // Setting a priority on a running thread is accepted (the platform may refuse it quietly).
    Thread thread;
    thread.Run(&PollQuit, &thread);
    thread.SetPriority(3);
    EXPECT_EQ(thread.GetPriority(), 3);
    thread.WaitForExit(true);
}

TEST(Thread, SleepDurations)
{
    struct Case
    {
        double seconds;
        long wholeSeconds;
        long nanoseconds;
    };
    // 2.25 splits into 2 whole seconds and 250000 microseconds, which become 250000000
    // nanoseconds.
    const Case cases[] = {{0.0015, 0, 1500000}, {2.25, 2, 250000000}, {0.0, 0, 0}};
    for (const Case& c : cases)
    {
        long s = -1, ns = -1;
        Thread::SleepDuration(c.seconds, s, ns);
        EXPECT_EQ(s, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(ns, c.nanoseconds) << c.seconds;
    }
    long s = 0, ns = 0;
    // Negative times round down, so -0.5 becomes -1 second plus 500000000 nanoseconds; the sign
    // shows in the seconds alone.
    Thread::SleepDuration(-0.5, s, ns);
    EXPECT_LT(s, 0);
    Thread::Sleep(-0.5); // returns at once
}

TEST(CurrentThread, MainThreadIsTheStaticInitialisationThread)
{
    EXPECT_TRUE(IsMainThread());
    EXPECT_TRUE(pthread_equal(GetMainThreadID(), GetCurrentThreadID()));
    bool otherIsMain = true;
    std::thread other([&] { otherIsMain = IsMainThread(); });
    other.join();
    EXPECT_FALSE(otherIsMain);
    EXPECT_FALSE(IsDebuggerAttached());
}
} // namespace

#include "Runtime/Core/Threads/Time.h"

namespace
{
TEST(Time, MonotonicAndCountedFromTheFirstCall)
{
    double first = GetTimeSinceStartup();
    EXPECT_GE(first, 0.0);
    uint64_t a = GetMonotonicTimeNanoseconds();
    Thread::Sleep(0.002);
    uint64_t b = GetMonotonicTimeNanoseconds();
    // The 2 ms sleep is 2000000 ns, a lower bound only, since a sleep may last longer.
    EXPECT_GE(b - a, 2000000u);
    EXPECT_GE(GetTimeSinceStartup(), first);
}

// Lives at namespace scope so that the clock lambda can read it without a capture.
double g_InstalledTime = 0.0;

// A stepped run's clock takes over every reading, on any thread, and gives it back.
TEST(Time, AnInstalledClockIsReadUntilItIsRemoved)
{
    g_InstalledTime = 2.5;
    SetTimeSinceStartupClock([] { return g_InstalledTime; });
    EXPECT_TRUE(IsTimeSinceStartupClockInstalled());
    EXPECT_EQ(2.5, GetTimeSinceStartup());
    double seenByAThread = 0.0;
    std::thread reader([&] { seenByAThread = GetTimeSinceStartup(); });
    reader.join();
    EXPECT_EQ(2.5, seenByAThread);
    Thread::Sleep(0.002);
    EXPECT_EQ(2.5, GetTimeSinceStartup()) << "the machine's time came through";
    SetTimeSinceStartupClock(nullptr);
    EXPECT_FALSE(IsTimeSinceStartupClockInstalled());
    EXPECT_NE(2.5, GetTimeSinceStartup());
}
} // namespace
