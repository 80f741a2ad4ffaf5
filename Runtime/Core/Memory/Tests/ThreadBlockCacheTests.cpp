/*
 * Checks the default heap allocator with its per-thread cache of small blocks, mainly that its
 * figures stay exact. ExpectFigures compares live bytes, live blocks and reserved bytes after each
 * phase: blocks freed on other threads, threads that end, and reallocations across the largest
 * cached size. Apart from the size-class arithmetic and the memory manager's heaps, the tests
 * build a CachedHeap of their own, so counts start at zero. The last test stops eight workers at
 * set points, so the main thread can compare the heap with the blocks they hold.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/AllocationHeader.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/TalvoDefaultAllocator.h"
#include "Runtime/Core/Memory/ThreadBlockCache.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
using CachedHeap = TalvoDefaultAllocator<LowLevelAllocator>;

// What should be live at a checkpoint. The defaults mean an empty heap, which is why later calls
// pass {}.
struct Expected
{
    size_t bytes = 0;
    int blocks = 0;
};

void ExpectFigures(const CachedHeap& heap, const Expected& expected, const char* where)
{
    EXPECT_EQ(heap.GetAllocatedMemorySize(), expected.bytes) << where;
    EXPECT_EQ(heap.GetNumberOfAllocations(), expected.blocks) << where;
    // The reserved figure adds 23 bytes for each live block, cached or not: five blocks of 100
    // bytes give 500 + 115 = 615. It holds for the 16-byte alignment used at the call sites.
    EXPECT_EQ(heap.GetReservedMemorySize(), expected.bytes + 23u * static_cast<size_t>(expected.blocks)) << where;
}

TEST(ThreadBlockCache, SizeClassesHoldEverySmallSize)
{
    int previous = 0;
    // Walks every size the cache accepts, zero included. The assertions stop at the first bad
    // size, so one wrong class does not print thousands of failures.
    for (size_t size = 0; size <= ThreadBlockCache::kMaxBlockSize; ++size)
    {
        const int c = ThreadBlockCache::ClassOf(size);
        ASSERT_GE(c, 0) << size;
        ASSERT_LT(c, ThreadBlockCache::kClassCount) << size;
        ASSERT_GE(ThreadBlockCache::ClassSize(c), size) << size;
        // Class 0 has no smaller neighbour to compare with.
        if (c > 0)
        {
            ASSERT_LT(ThreadBlockCache::ClassSize(c - 1), size) << "the smallest class that holds it, " << size;
        }
        // A larger size must not fall into a lower class.
        ASSERT_GE(c, previous) << size;
        previous = c;
    }
    // The last class ends exactly at the largest cached size, with no unused room above it.
    EXPECT_EQ(ThreadBlockCache::ClassSize(ThreadBlockCache::kClassCount - 1), ThreadBlockCache::kMaxBlockSize);
}

// Cached blocks read like the allocator's other blocks: the same header, the same
// figures, and only live block starts are its own.
TEST(ThreadBlockCache, SmallBlocksKeepTheHeaderAndTheFigures)
{
    CachedHeap heap("TEST_CACHED", true);
    ASSERT_TRUE(heap.HasThreadCache());
    // Picked around the edges: zero, both sides of 16 and 128, and 8192 and 8193, the last size
    // the cache takes and the first it leaves to the general path.
    const size_t sizes[] = {0, 1, 15, 16, 17, 100, 128, 129, 1000, 4097, 8192, 8193, 20000};
    std::vector<char*> blocks;
    Expected expected;
    for (size_t size : sizes)
    {
        char* p = static_cast<char*>(heap.Allocate(size, 16));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
        EXPECT_EQ(heap.GetBlockSize(p), size);
        // The layout checked here holds for cached blocks; larger ones may start elsewhere.
        if (size <= ThreadBlockCache::kMaxBlockSize)
        {
            const unsigned char* raw = static_cast<const unsigned char*>(AllocationHeader::Raw(p));
            EXPECT_EQ(raw, reinterpret_cast<unsigned char*>(p) - 16) << "a slot leaves the 8-byte gap, " << size;
            const unsigned char gap[8] = {0xAA, 0xAA, 0xAA, 0xAA, 8, 0, 0, 0};
            EXPECT_EQ(std::memcmp(raw, gap, 8), 0) << size;
        }
        EXPECT_TRUE(heap.Contains(p)) << size;
        // An address past the block's start is not accepted, even where it still lies inside the
        // same block.
        EXPECT_FALSE(heap.Contains(p + 16)) << size;
        if (size > 0)
            std::memset(p, 0x5C, size);
        blocks.push_back(p);
        expected.bytes += size;
        expected.blocks += 1;
    }
    ExpectFigures(heap, expected, "all live");
    // Nothing has been freed so far, so the peak equals the live bytes.
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), expected.bytes);

    // A 64-byte alignment is not the cache's: those blocks go to the system as before.
    char* wide = static_cast<char*>(heap.Allocate(40, 64));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    EXPECT_TRUE(heap.Contains(wide));
    heap.Deallocate(wide);

    int stackValue = 0;
    EXPECT_FALSE(heap.Contains(&stackValue));
    // A foreign pointer is answered with false and is not freed, so a caller can go on to ask
    // another allocator.
    EXPECT_FALSE(heap.TryDeallocate(&stackValue));
    // The 40-byte block was live together with all the others, so the peak rose by 40 and stays
    // there through the frees below.
    const size_t peak = expected.bytes + 40;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        EXPECT_TRUE(heap.TryDeallocate(blocks[i])) << sizes[i];
        // The slot may wait in the cache for reuse, but from the free on it no longer counts as a
        // block of this heap.
        EXPECT_FALSE(heap.Contains(blocks[i])) << "freed, " << sizes[i];
        expected.bytes -= sizes[i];
        expected.blocks -= 1;
    }
    ExpectFigures(heap, expected, "all freed");
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), peak);
    // Index 3 is the 16-byte block.
    EXPECT_FALSE(heap.TryDeallocate(blocks[3])) << "a second free of a cached block is refused";
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
}

TEST(ThreadBlockCache, PeakIsExactOnOneThread)
{
    CachedHeap heap("TEST_CACHED", true);
    void* a = heap.Allocate(1000, 16);
    void* b = heap.Allocate(3000, 16);
    // 1000 + 3000 set the peak at 4000. Freeing 1000 and adding 500 leaves 3500 live, so the peak
    // must not move.
    heap.Deallocate(a);
    void* c = heap.Allocate(500, 16);
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), 4000u);
    void* d = heap.Allocate(600, 16); // 4100: past the old peak
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), 4100u);
    // 4100 + 50000 = 54100.
    void* large = heap.Allocate(50000, 16); // the general path counts the same way
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), 54100u);
    heap.Deallocate(large);
    // Only 4100 + 8000 = 12100 bytes are live now, well below the peak.
    void* e = heap.Allocate(8000, 16);
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), 54100u);
    for (void* p : {b, c, d, e})
        heap.Deallocate(p);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
}

// Growing and shrinking across the largest cached size keeps the contents and the
// figures, whichever side the block starts and ends on.
TEST(ThreadBlockCache, ReallocateAcrossTheCachedSizeBoundary)
{
    CachedHeap heap("TEST_CACHED", true);
    // Crosses from 8192 to 8193 and back below, and also moves within each side. The peak of
    // exactly 30000 checked at the end means that the step from 8193 to 30000 must not count both
    // blocks, which would give 38193.
    const size_t steps[] = {100, 5000, 8192, 8193, 30000, 8192, 50, 9000, 40, 16};
    char* p = static_cast<char*>(heap.Allocate(steps[0], 16));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < steps[0]; ++i)
        p[i] = static_cast<char>(i * 7);
    // The number of leading bytes that hold the pattern, and so the number a reallocation has to
    // preserve.
    size_t kept = steps[0];
    for (size_t s = 1; s < sizeof(steps) / sizeof(steps[0]); ++s)
    {
        const size_t size = steps[s];
        p = static_cast<char*>(heap.Reallocate(p, size, 16));
        ASSERT_NE(p, nullptr) << size;
        // The smaller of the old and new size: going from 100 to 5000 keeps 100 bytes, going from
        // 30000 to 8192 keeps 8192.
        kept = kept < size ? kept : size;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(p[i], static_cast<char>(i * 7)) << "to " << size << ", byte " << i;
        // Fills the part that was added, so the next step can check the whole block again.
        for (size_t i = kept; i < size; ++i)
            p[i] = static_cast<char>(i * 7);
        kept = size;
        EXPECT_EQ(heap.GetBlockSize(p), size);
        EXPECT_TRUE(heap.Contains(p)) << size;
        // One block of the new size: after a move, the old block must be gone from the figures.
        ExpectFigures(heap, {size, 1}, "after a reallocation");
    }
    // A move out of the cache holds both blocks for a moment (8192 + 8193); the
    // largest step is still above that.
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), 30000u);
    heap.Deallocate(p);
    ExpectFigures(heap, {}, "freed");
}

// Two cached allocators never take each other's blocks.
TEST(ThreadBlockCache, AllocatorsTellTheirBlocksApart)
{
    CachedHeap first("TEST_FIRST", true);
    CachedHeap second("TEST_SECOND", true);
    void* a = first.Allocate(64, 16);
    void* b = second.Allocate(64, 16);
    EXPECT_TRUE(first.Contains(a));
    EXPECT_FALSE(first.Contains(b));
    EXPECT_FALSE(first.TryDeallocate(b));
    EXPECT_FALSE(second.TryDeallocate(a));
    // The refused frees must not have changed the count of either heap.
    EXPECT_EQ(first.GetNumberOfAllocations(), 1);
    EXPECT_EQ(second.GetNumberOfAllocations(), 1);
    first.Deallocate(a);
    second.Deallocate(b);
    EXPECT_EQ(first.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(second.GetAllocatedMemorySize(), 0u);
}

// A block freed on another thread than it came from: the figures stay exact and
// both threads' lists go on working.
TEST(ThreadBlockCache, BlocksFreedOnAnotherThread)
{
    CachedHeap heap("TEST_CACHED", true);
    std::vector<void*> blocks;
    size_t bytes = 0;
    for (int i = 0; i < 300; ++i)
    {
        // Sizes from 16 to at most 3015, spread over many classes and all small enough for the
        // cache. For example, i = 82 gives 16 + 3034 % 3000 = 50.
        const size_t size = 16 + static_cast<size_t>(i * 37) % 3000;
        blocks.push_back(heap.Allocate(size, 16));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 0x11, size);
        bytes += size;
    }
    ExpectFigures(heap, {bytes, 300}, "allocated on this thread");
    // Captures by reference, which works because this thread leaves the heap and the list alone
    // until the join.
    std::thread other([&] {
        for (void* p : blocks)
            EXPECT_TRUE(heap.TryDeallocate(p));
        // And allocations there reuse what it just freed.
        void* again = heap.Allocate(16, 16);
        EXPECT_NE(again, nullptr);
        heap.Deallocate(again);
    });
    other.join();
    ExpectFigures(heap, {}, "freed on the other thread");
    for (void* p : blocks)
        EXPECT_FALSE(heap.Contains(p));
    // This thread's own lists must still serve a request after its blocks went to another thread's
    // cache.
    void* p = heap.Allocate(100, 16);
    EXPECT_TRUE(heap.Contains(p));
    heap.Deallocate(p);
    ExpectFigures(heap, {}, "freed here");
}

// A thread that ends, with or without its ThreadCleanup, hands its free lists to
// the next thread and leaves its live blocks counted.
TEST(ThreadBlockCache, ThreadExitReturnsItsCache)
{
    // The first pass leaves the hand-over to the end of the thread, the second calls ThreadCleanup
    // itself; both must give the same result.
    for (bool cleanup : {false, true})
    {
        CachedHeap heap("TEST_CACHED", true);
        std::vector<void*> freedThere;
        std::vector<void*> liveThere;
        std::thread worker([&] {
            for (int i = 0; i < 10; ++i)
                freedThere.push_back(heap.Allocate(100, 16));
            // Taken while the first ten are still live, so these five cannot share an address with
            // them and the two lists stay apart.
            for (int i = 0; i < 5; ++i)
                liveThere.push_back(heap.Allocate(100, 16));
            for (void* p : freedThere)
                heap.Deallocate(p);
            if (cleanup)
                heap.ThreadCleanup();
        });
        worker.join();
        // The ten freed blocks are off the count though their slots may be cached; the five live
        // ones give 5 * 100 = 500 bytes.
        ExpectFigures(heap, {500, 5}, cleanup ? "after ThreadCleanup" : "after the thread ended");

        std::set<void*> reused;
        std::vector<void*> here;
        // Far more requests than the ten cached slots, so all of them must turn up whatever order
        // slots are handed out in.
        for (int i = 0; i < 200; ++i)
        {
            here.push_back(heap.Allocate(100, 16));
            reused.insert(here.back());
        }
        for (void* p : freedThere)
            EXPECT_EQ(reused.count(p), 1u) << "a slot the ended thread had cached is handed out again";
        for (void* p : liveThere)
            EXPECT_EQ(reused.count(p), 0u) << "live blocks are never handed out";
        for (void* p : here)
            heap.Deallocate(p);
        // The thread that allocated these has ended; freeing them here must still bring the
        // figures to zero.
        for (void* p : liveThere)
            heap.Deallocate(p);
        ExpectFigures(heap, {}, "all freed");
    }
}

// The memory manager's heap allocators run with the cache, except under
// AddressSanitizer, where each block stays a system block the sanitizer can see.
TEST(ThreadBlockCache, MemoryManagerHeapsUseTheCache)
{
    GetMemoryManager().ThreadInitialize(0);
#if defined(__SANITIZE_ADDRESS__)
    const bool expected = false;
#else
    const bool expected = true;
#endif
    for (MemoryLabel label : {kMemDefault, kMemNewDelete, kMemBaseObject, kMemTexture, kMemProfiler})
    {
        // The cast is unchecked, so a label added to this list must be one that is served by this
        // allocator type.
        auto* heap = static_cast<CachedHeap*>(GetMemoryManager().GetAllocator(label));
        EXPECT_EQ(heap->HasThreadCache(), expected) << GetMemoryLabelName(label);
    }

    // A labelled block on an engine thread, freed on the main thread.
    BaseAllocator* heap = GetMemoryManager().GetAllocator(kMemDefault);
    // The manager's heap also serves the rest of the program, so the checks below are differences
    // from these two figures.
    const size_t before = heap->GetAllocatedMemorySize();
    const int blocksBefore = heap->GetNumberOfAllocations();
    struct Shared
    {
        void* block = nullptr;
    } shared;
    Thread thread;
    // A lambda without captures converts to the plain function pointer that Run takes; the result
    // therefore travels through the data argument.
    thread.Run(
        [](void* data) -> void* {
            static_cast<Shared*>(data)->block = TALVO_MALLOC(kMemDefault, 200);
            return nullptr;
        },
        &shared);
    thread.WaitForExit();
    ASSERT_NE(shared.block, nullptr);
    EXPECT_EQ(heap->GetAllocatedMemorySize(), before + 200);
    EXPECT_EQ(heap->GetNumberOfAllocations(), blocksBefore + 1);
    EXPECT_EQ(GetMemoryManager().GetAllocatorContainingBlock(shared.block), heap);
    // Grows the block past the largest cached size. The live figure then rises by 20000 over the
    // start, not 20200, since the old 200 bytes are released.
    shared.block = TALVO_REALLOC(kMemDefault, shared.block, 20000);
    ASSERT_NE(shared.block, nullptr);
    EXPECT_EQ(heap->GetAllocatedMemorySize(), before + 20000);
    TALVO_FREE(kMemBaseObject, shared.block); // under another label: still reaches its owner
    EXPECT_EQ(heap->GetAllocatedMemorySize(), before);
    EXPECT_EQ(heap->GetNumberOfAllocations(), blocksBefore);
}

// Many threads allocate, pass blocks to each other and free them: at every pause
// the figures are exactly the live blocks, and the peak is never below them.
TEST(ConcurrencyThreadBlockCache, FiguresExactUnderManyThreads)
{
    CachedHeap heap("TEST_CACHED", true);
    constexpr int kThreads = 8;
    constexpr int kRounds = 3;
    std::mutex exchangeMutex;
    std::vector<std::pair<void*, size_t>> exchange;
    // Counts arrivals over all rounds without a reset, so the main thread waits for 8, then 16,
    // then 24.
    std::atomic<int> arrived{0};
    // Raised by the main thread to let the paused workers go on.
    std::atomic<int> round{0};
    std::atomic<int64_t> liveBytes{0};
    std::atomic<int> liveBlocks{0};
    std::atomic<int> failures{0};

    auto worker = [&](int seed) {
        std::mt19937 random(static_cast<uint32_t>(seed));
        std::vector<std::pair<void*, size_t>> mine;
        for (int r = 0; r < kRounds; ++r)
        {
            for (int step = 0; step < 3000; ++step)
            {
                const uint32_t action = random() % 10;
                // Five outcomes in ten allocate, two pass a block on and three free one. A worker
                // with no blocks allocates whatever it drew, so back() below has something to
                // return.
                if (action < 5 || mine.empty())
                {
                    // About a quarter of the blocks may reach 12000 bytes, which takes some past
                    // the cache; the others stay at 300 or less.
                    const size_t size = random() % 4 == 0 ? 1 + random() % 12000 : 1 + random() % 300;
                    char* p = static_cast<char*>(heap.Allocate(size, 16));
                    if (p == nullptr)
                    {
                        failures++;
                        continue;
                    }
                    // Marks both ends with the low byte of the size, for example 44 for a size of
                    // 300, so that whoever frees the block can tell whether it was overwritten.
                    p[0] = static_cast<char>(size);
                    p[size - 1] = static_cast<char>(size);
                    mine.push_back({p, size});
                }
                else if (action < 7)
                {
                    std::lock_guard<std::mutex> lock(exchangeMutex);
                    exchange.push_back(mine.back());
                    mine.pop_back();
                }
                else
                {
                    std::pair<void*, size_t> block = mine.back();
                    mine.pop_back();
                    {
                        std::lock_guard<std::mutex> lock(exchangeMutex);
                        // With a block on offer, about half of the time the worker keeps its own
                        // and frees that one instead, which is most likely from another thread.
                        if (!exchange.empty() && random() % 2 == 0)
                        {
                            mine.push_back(block);
                            block = exchange.back();
                            exchange.pop_back();
                        }
                    }
                    const char* bytes = static_cast<const char*>(block.first);
                    // Checked before the free, because the memory is no longer the worker's
                    // afterwards.
                    if (bytes[0] != static_cast<char>(block.second) || bytes[block.second - 1] != static_cast<char>(block.second))
                        failures++;
                    if (!heap.TryDeallocate(block.first))
                        failures++;
                }
            }
            int64_t bytes = 0;
            for (const auto& block : mine)
                bytes += static_cast<int64_t>(block.second);
            // Published before the arrival is counted, so the main thread finds every worker's
            // share once all have arrived.
            liveBytes += bytes;
            liveBlocks += static_cast<int>(mine.size());
            // Pause: the main thread checks the figures while every worker waits.
            arrived++;
            // Until the round number moves, the worker changes neither its blocks nor the heap,
            // which is what makes an exact comparison possible.
            while (round.load() == r)
                std::this_thread::yield();
        }
        // Blocks kept over the last pause are freed here; those in the exchange are left to the
        // main thread.
        for (const auto& block : mine)
            heap.Deallocate(block.first);
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, 100 + t);
    for (int r = 0; r < kRounds; ++r)
    {
        while (arrived.load() < kThreads * (r + 1))
            std::this_thread::yield();
        // Reads the sum and clears it for the next round. The workers are still waiting, so none
        // can add to it in between.
        size_t bytes = static_cast<size_t>(liveBytes.exchange(0));
        int blocks = liveBlocks.exchange(0);
        {
            std::lock_guard<std::mutex> lock(exchangeMutex);
            // Blocks in the exchange are in no worker's list but are still live, so they are added
            // to the total.
            for (const auto& block : exchange)
                bytes += block.second;
            blocks += static_cast<int>(exchange.size());
        }
        ExpectFigures(heap, {bytes, blocks}, "at a pause");
        // A lower bound here, unlike the exact peak checked on one thread.
        EXPECT_GE(heap.GetPeakAllocatedMemorySize(), bytes);
        // Must come after the checks, since it sets the workers going again.
        round++;
    }
    for (std::thread& thread : threads)
        thread.join();
    // All workers have been joined, so the list needs no lock any more.
    for (const auto& block : exchange)
        heap.Deallocate(block.first);
    EXPECT_EQ(failures.load(), 0);
    ExpectFigures(heap, {}, "all freed");
}
} // namespace
