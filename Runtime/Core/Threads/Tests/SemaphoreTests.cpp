/*
 * Checks that a semaphore counts its signals instead of merely remembering one, and that it can
 * pass control between two threads. The first test stays on one thread, so it uses the
 * non-blocking wait wherever no signal is expected. The second alternates two semaphores in lock
 * step.
 */
#include "Runtime/Core/Threads/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
TEST(Semaphore, KeepsSignalsUntilResetDropsThem)
{
    Semaphore semaphore;
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    semaphore.Signal();
    semaphore.Signal();
    semaphore.WaitForSignal(); // returns at once: a signal is pending
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_FALSE(semaphore.TryWaitForSignal());

    semaphore.Signal();
    semaphore.Signal();
    semaphore.Reset();
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    semaphore.Signal();
    EXPECT_TRUE(semaphore.TryWaitForSignal());
}

// Two threads hand a token back and forth; each signal wakes exactly one wait.
TEST(Semaphore, PingPongBetweenTwoThreads)
{
    Semaphore ping;
    Semaphore pong;
    const int kRounds = 2000;
    int shared = 0;
    std::thread other(
        [&]()
        {
            for (int i = 0; i < kRounds; ++i)
            {
                ping.WaitForSignal();
                ++shared;
                pong.Signal();
            }
        });
    for (int i = 0; i < kRounds; ++i)
    {
        ping.Signal();
        pong.WaitForSignal();
        // shared needs no atomic: the other thread writes it before signalling pong, then blocks
        // on ping until the next round.
        ASSERT_EQ(i + 1, shared);
    }
    other.join();
}
} // namespace
