/*
 * Checks MemoryPool through its public calls: size rounding, the order in which blocks are handed
 * out, growth by bubbles, refusal of bad requests and pointers, and the registry that destroys
 * pools. The fixture installs a log handler that copies error messages into g_PoolErrors, so a
 * test can assert both that a call was refused and what it reported. Pools are local objects
 * except in the registry test, where the clean-up destroys them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/MemoryPool.h"

namespace
{
// Lives at namespace scope because the handler is a plain function and has no object to write to.
// SetUp empties it for each test.
std::vector<std::string> g_PoolErrors;
void CapturePoolLog(const char* message, const char*, LogType type, bool)
{
    // Other log types are dropped, so an empty list means no errors, not that nothing was logged.
    if (type == kLogTypeError)
        g_PoolErrors.push_back(message);
}

class MemoryPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_PoolErrors.clear();
        RegisterLogHandler(&CapturePoolLog);
    }
    void TearDown() override { UnregisterLogHandler(&CapturePoolLog); }
};
} // namespace

TEST_F(MemoryPoolTest, SizesAreRoundedAtConstruction)
{
    struct Case
    {
        int blockSize;
        int bubbleSize;
        int expectedBlock;
        int expectedBubble;
        int expectedBlocksPerBubble;
    };
    // Worked sizes: 5000 rounds up to 8192, which holds 8192 / 64 = 128 blocks. 4096 / 24 gives
    // 170 blocks with 16 bytes left over. A 10000-byte block needs three steps of 4096, so the
    // bubble becomes 12288 and holds one block.
    const Case cases[] = {
        {4, 4096, 8, 4096, 512},
        {64, 5000, 64, 8192, 128},
        {24, 4096, 24, 4096, 170},
        {static_cast<int>(0x80000010u), 4096, 16, 4096, 256}, // the top bit of the block size is ignored
        {10000, 4096, 10000, 12288, 1},                        // a bubble always holds a block
    };
    for (const Case& c : cases)
    {
        MemoryPool pool(false, "test", c.blockSize, c.bubbleSize, kMemPoolAlloc);
        EXPECT_EQ(pool.GetBlockSize(), c.expectedBlock) << c.blockSize;
        EXPECT_EQ(pool.GetBubbleSize(), c.expectedBubble) << c.blockSize;
        EXPECT_EQ(pool.GetBlocksPerBubble(), c.expectedBlocksPerBubble) << c.blockSize;
        // Construction reserves nothing; the first bubble comes with the first Allocate.
        EXPECT_EQ(pool.GetBubbleCount(), 0u);
    }
}

TEST_F(MemoryPoolTest, BlocksComeInAddressOrderAndFreedBlocksFirst)
{
    // The bubble becomes 8192 bytes, 128 blocks, so both blocks below come from the same bubble
    // and their addresses can be compared.
    MemoryPool pool(false, "test", 64, 5000, kMemPoolAlloc, 16);
    char* first = static_cast<char*>(pool.Allocate());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    char* second = static_cast<char*>(pool.Allocate(64));
    EXPECT_EQ(second, first + 64);

    pool.Deallocate(first);
    EXPECT_EQ(pool.Allocate(1), first); // last in, first out
    // Freed in the order second, first, so first is on top of the free list and comes back before
    // second.
    pool.Deallocate(second);
    pool.Deallocate(first);
    EXPECT_EQ(pool.Allocate(), first);
    EXPECT_EQ(pool.Allocate(), second);
    pool.Deallocate(nullptr); // ignored
    EXPECT_TRUE(g_PoolErrors.empty());
}

TEST_F(MemoryPoolTest, GrowsBubbleByBubbleAndReusesFreedBlocks)
{
    MemoryPool pool(false, "test", 32, 4096, kMemPoolAlloc);
    const int perBubble = pool.GetBlocksPerBubble();
    std::vector<void*> blocks;
    std::set<void*> distinct;
    // 4096 / 32 is 128 blocks per bubble, so 2 * 128 + 1 = 257 allocations fill two bubbles and
    // open a third for the last block.
    for (int i = 0; i < 2 * perBubble + 1; ++i)
    {
        void* block = pool.Allocate();
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(pool.OwnsBlock(block));
        std::memset(block, 0xCD, 32); // the whole block is usable
        blocks.push_back(block);
        distinct.insert(block);
    }
    EXPECT_EQ(distinct.size(), blocks.size());
    EXPECT_EQ(pool.GetBubbleCount(), 3u);

    for (void* block : blocks)
        pool.Deallocate(block);
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(distinct.count(pool.Allocate()), 1u);
    EXPECT_EQ(pool.GetBubbleCount(), 3u);
    EXPECT_TRUE(g_PoolErrors.empty());
}

TEST_F(MemoryPoolTest, OversizedRequestIsRefusedWithBothSizes)
{
    MemoryPool pool(false, "test", 64, 4096, kMemPoolAlloc);
    EXPECT_EQ(pool.Allocate(65), nullptr);
    ASSERT_EQ(g_PoolErrors.size(), 1u);
    EXPECT_EQ(g_PoolErrors[0], "requested larger amount than block size! requested: 65, blocksize: 64");
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
}

TEST_F(MemoryPoolTest, ForeignPointersAreRefused)
{
    MemoryPool pool(false, "test", 64, 4096, kMemPoolAlloc);
    MemoryPool other(false, "other", 64, 4096, kMemPoolAlloc);
    char* block = static_cast<char*>(pool.Allocate());
    void* otherBlock = other.Allocate();
    ASSERT_NE(block, nullptr);
    ASSERT_NE(otherBlock, nullptr);

    int onStack = 0;
    void* heap = TALVO_MALLOC(kMemDefault, 64);
    // The last two are the hard cases: an address inside a live block, and the one just past the
    // bubble's 64 blocks (block + 4096), given that block is the bubble's first.
    void* const foreign[] = {&onStack, heap, otherBlock, block + 8, block + 64 * pool.GetBlocksPerBubble()};
    for (void* p : foreign)
    {
        EXPECT_FALSE(pool.OwnsBlock(p));
        pool.Deallocate(p);
    }
    // One error for each refused pointer, five in all.
    ASSERT_EQ(g_PoolErrors.size(), sizeof(foreign) / sizeof(foreign[0]));
    EXPECT_EQ(g_PoolErrors[0], "MemoryPool::Deallocate: the pointer is not a block of this pool");

    // None of them entered the free list: the pool hands out only its own blocks.
    for (int i = 0; i < pool.GetBlocksPerBubble() + 2; ++i)
        EXPECT_TRUE(pool.OwnsBlock(pool.Allocate()));
    pool.Deallocate(block); // a real block is still accepted
    EXPECT_EQ(g_PoolErrors.size(), sizeof(foreign) / sizeof(foreign[0]));
    TALVO_FREE(kMemDefault, heap);
}

TEST_F(MemoryPoolTest, RegisteredPoolsAreDestroyedByTheCleanUp)
{
    const size_t before = GetRegisteredMemoryPoolCount();
    // The clean-up destroys these pools, so they must come from TALVO_NEW and not be locals.
    MemoryPool* a = TALVO_NEW(MemoryPool, kMemPoolAlloc)(false, "a", 16, 4096, kMemPoolAlloc, 16);
    MemoryPool* b = TALVO_NEW(MemoryPool, kMemPoolAlloc)(false, "b", 128, 4096, kMemPoolAlloc, 16);
    ASSERT_NE(a->Allocate(), nullptr);
    ASSERT_NE(b->Allocate(), nullptr);
    RegisterMemoryPool(a);
    RegisterMemoryPool(b);
    RegisterMemoryPool(nullptr);
    EXPECT_EQ(GetRegisteredMemoryPoolCount(), before + 2);
    // Frees the pools, their bubbles and the list (the leak checker sees the rest).
    DestroyRegisteredMemoryPools();
    // Zero and not the earlier count: the clean-up empties the whole registry, including pools
    // registered before this test.
    EXPECT_EQ(GetRegisteredMemoryPoolCount(), 0u);
}
