/*
 * These tests pin down when BackgroundJobQueue runs its main-thread callbacks and how its lifetime
 * works. The fixture owns a queue and a Drain; Record, a plain function, reaches the Drain through
 * g_Drain, so callbacks may run only between SetUp and TearDown. Queued integers come back in
 * Drain::order, which shows both what ran and in which order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Serialize/Loading/BackgroundJobQueue.h"

namespace
{
struct Drain
{
    BackgroundJobQueue* queue = nullptr;
    std::vector<int> order;
    bool requeue = false;
};

Drain* g_Drain = nullptr;

void Record(void* userData)
{
    g_Drain->order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(userData)));
    if (g_Drain->requeue)
    {
        // Cleared before queuing, so a single extra job is added however many callbacks follow.
        g_Drain->requeue = false;
        g_Drain->queue->AddMainThreadJob(&Record, reinterpret_cast<void*>(intptr_t(99)));
    }
}

class BackgroundJobQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Drain.queue = &m_Queue;
        g_Drain = &m_Drain;
    }
    void TearDown() override { g_Drain = nullptr; }

    BackgroundJobQueue m_Queue;
    Drain m_Drain;
};
} // namespace

TEST_F(BackgroundJobQueueTest, StartsOnConstructionWithLowPriorityWorkers)
{
    EXPECT_TRUE(m_Queue.IsStarted());
    ASSERT_NE(m_Queue.GetJobQueue(), nullptr);
    EXPECT_STREQ(m_Queue.GetJobQueue()->GetQueueName(), "Background Workers");
    // Starting a queue that already runs is refused with false.
    EXPECT_FALSE(m_Queue.Start());
}

TEST_F(BackgroundJobQueueTest, DrainRunsCallbacksInOrderAndLaterAdditionsWaitForNextDrain)
{
    m_Queue.ExecuteMainThreadJobs(); // nothing pending: nothing happens
    EXPECT_TRUE(m_Drain.order.empty());

    // The callback for 1 queues 99 while 1, 2, 3 are being drained, so 99 has to stay pending
    // until the second drain.
    m_Drain.requeue = true;
    for (int i = 1; i <= 3; ++i)
        m_Queue.AddMainThreadJob(&Record, reinterpret_cast<void*>(intptr_t(i)));
    m_Queue.ExecuteMainThreadJobs();
    EXPECT_EQ(m_Drain.order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m_Queue.GetPendingMainThreadJobCount(), 1u);

    m_Queue.ExecuteMainThreadJobs();
    EXPECT_EQ(m_Drain.order, (std::vector<int>{1, 2, 3, 99}));
}

TEST_F(BackgroundJobQueueTest, AfterStopDrainDoesNothingAndCallbacksStay)
{
    m_Queue.AddMainThreadJob(&Record, reinterpret_cast<void*>(intptr_t(7)));
    m_Queue.Stop();
    EXPECT_FALSE(m_Queue.IsStarted());
    EXPECT_EQ(m_Queue.GetJobQueue(), nullptr);
    m_Queue.ExecuteMainThreadJobs();
    EXPECT_TRUE(m_Drain.order.empty());
    EXPECT_EQ(m_Queue.GetPendingMainThreadJobCount(), 1u);

    // A restart keeps the callback queued before Stop, so 7 runs now.
    EXPECT_TRUE(m_Queue.Start());
    m_Queue.ExecuteMainThreadJobs();
    EXPECT_EQ(m_Drain.order, (std::vector<int>{7}));
}

TEST(BackgroundJobQueueGlobal, CreatedOnFirstUseAndReleased)
{
    // Gives a known starting point whether or not something created the global queue earlier.
    ReleaseBackgroundJobQueue();
    EXPECT_EQ(GetBackgroundJobQueuePtr(), nullptr);
    BackgroundJobQueue& queue = GetBackgroundJobQueue();
    EXPECT_EQ(&queue, GetBackgroundJobQueuePtr());
    EXPECT_TRUE(queue.IsStarted());
    ReleaseBackgroundJobQueue();
    EXPECT_EQ(GetBackgroundJobQueuePtr(), nullptr);
}
