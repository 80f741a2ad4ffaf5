/*
 * Tests a recursive mutex and its scoped lock. Whether the mutex is held is judged by a TryLock
 * from a second thread, because a recursive mutex would let the holder's own thread in again. The
 * last test uses the mutex to protect a plain counter that four threads increment.
 */
#include "Runtime/Core/Threads/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
bool TryLockFromOtherThread(Mutex& mutex)
{
    // A plain bool is enough, since the join orders the other thread's write before the read.
    bool taken = false;
    std::thread other([&] {
        taken = mutex.TryLock();
        if (taken)
            mutex.Unlock();
    });
    other.join();
    return taken;
}
}

TEST(Mutex, RecursiveLockStaysHeldUntilEveryUnlock)
{
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    mutex.Unlock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex)) << "one unlock of two must keep the mutex held";
    mutex.Unlock();
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

TEST(Mutex, AutoLockReleasesWhenAnExceptionPasses)
{
    Mutex mutex;
    try
    {
        Mutex::AutoLock lock(mutex);
        throw 1;
    }
    catch (int)
    {
    }
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

TEST(Mutex, GuardsACounterAcrossThreads)
{
    Mutex mutex;
    int counter = 0;
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    std::thread threads[kThreads];
    for (auto& t : threads)
        t = std::thread([&] {
            for (int i = 0; i < kIncrements; ++i)
            {
                Mutex::AutoLock lock(mutex);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    // A lost increment would leave the total below 4 * 20000 = 80000.
    EXPECT_EQ(counter, kThreads * kIncrements);
}
