#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Serialize/Loading/IntegrationFifo.h"
#include "Runtime/Serialize/Loading/LoadOperation.h"

TEST(IntegrationFifo, EntriesCrossChunksInOrderAndCapacityDoubles)
{
    IntegrationFifo fifo(sizeof(LoadOperation::AwaitingUpload), 4096);
    // 4096 is not a multiple of 24: writers and readers skip the same tails.
    for (int32_t i = 0; i < 1000; ++i)
    {
        const LoadOperation::AwaitingUpload entry{nullptr, i, i * 2, 0};
        fifo.Push(&entry);
        if (i % 3 == 0)
        {
            LoadOperation::AwaitingUpload out{};
            ASSERT_TRUE(fifo.Pop(&out));
            EXPECT_EQ(out.instanceID, (i / 3) * 2);
        }
    }
    EXPECT_GE(fifo.GetCapacity(), 16384u);
    int32_t expected = (999 / 3) + 1;
    LoadOperation::AwaitingUpload out{};
    while (fifo.Pop(&out))
    {
        EXPECT_EQ(out.count, expected);
        ++expected;
    }
    EXPECT_EQ(expected, 1000);
    EXPECT_TRUE(fifo.IsEmpty());
    // Chunks read empty were freed; only the last stays.
    EXPECT_EQ(fifo.GetChunkCount(), 1);
}

TEST(IntegrationFifo, PeekDoesNotConsume)
{
    IntegrationFifo fifo(sizeof(int32_t), 4096);
    int32_t value = 0;
    EXPECT_FALSE(fifo.Peek(&value));
    PushIntegrationQueue(fifo, 42);
    ASSERT_TRUE(fifo.Peek(&value));
    ASSERT_TRUE(fifo.Peek(&value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(fifo.GetUnreadBytes(), 4u);
    fifo.Consume();
    EXPECT_TRUE(fifo.IsEmpty());
}

// One writer thread, one reader thread: every entry arrives once and in order while
// chunks are linked and freed under the reader's feet.
TEST(ConcurrencyIntegrationFifo, OneWriterOneReaderKeepOrder)
{
    constexpr int32_t kCount = 100000;
    IntegrationFifo fifo(sizeof(LoadOperation::AwaitingUpload), 4096);
    std::thread writer([&] {
        for (int32_t i = 0; i < kCount; ++i)
        {
            const LoadOperation::AwaitingUpload entry{nullptr, i, i, 0};
            fifo.Push(&entry);
        }
    });
    int32_t next = 0;
    while (next < kCount)
    {
        LoadOperation::AwaitingUpload out{};
        if (!fifo.Pop(&out))
        {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(out.instanceID, next);
        ++next;
    }
    writer.join();
    EXPECT_TRUE(fifo.IsEmpty());
}
