/*
 * Exercises the allocator layers from the bottom up: the header in front of a block, the map of
 * live block addresses, the allocator that joins the two, the TLSF pool, and the pooled heap. Most
 * tests build their own object, drive it through allocations and frees, and then require its
 * figures to return to zero, so a leaked node, pool or count shows up at the end. The stress tests
 * use fixed seeds, which makes a failing step repeatable. Cases that expect log output create the
 * LogCapture before the call that logs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Memory/AllocationHeader.h"
#include "Runtime/Core/Memory/BlockMap.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/TalvoDefaultAllocator.h"
#include "Runtime/Core/Memory/Tlsf.h"

namespace
{
// The header is the eight bytes just below the data: the size shifted left by one, with the low
// bit set when a gap lies between the raw start and the header. Raw() needs that bit to know
// whether to step back over a gap.
TEST(AllocationHeader, GapLayout)
{
    // Aligning the array to 64 fixes where each Place() lands, so the offsets 8, 16 and 64 below
    // hold on every run.
    alignas(64) unsigned char raw[256];
    std::memset(raw, 0, sizeof(raw));

    // raw + 8 already meets an alignment of 8: no gap.
    void* p = AllocationHeader::Place(raw, 100, 8);
    EXPECT_EQ(p, raw + 8);
    EXPECT_EQ(AllocationHeader::Word(p) & 1, 0u);
    EXPECT_EQ(AllocationHeader::Size(p), 100u);
    EXPECT_EQ(AllocationHeader::Raw(p), raw);

    // A 16-aligned raw block at alignment 16 gets an 8-byte gap.
    std::memset(raw, 0, sizeof(raw));
    p = AllocationHeader::Place(raw, 33, 16);
    EXPECT_EQ(p, raw + 16);
    // raw + 8 is not a multiple of 16, so the data moves to raw + 16 and the header to raw + 8.
    // The eight bytes before it are the gap: filler, then its length as a 32-bit little-endian
    // number right below the header, where Gap() can find it.
    const unsigned char expected[8] = {0xAA, 0xAA, 0xAA, 0xAA, 8, 0, 0, 0};
    EXPECT_EQ(std::memcmp(raw, expected, 8), 0);
    // Size 33 is stored as 66, and the gap bit makes it 67.
    EXPECT_EQ(AllocationHeader::Word(p), (uint64_t(33) << 1) | 1);
    EXPECT_EQ(AllocationHeader::Gap(p), 8u);
    EXPECT_EQ(AllocationHeader::Raw(p), raw);

    // The data would start at raw + 8 but moves up to raw + 64, leaving a 56-byte gap in front of
    // the header. Raw() has to step back over all of it.
    p = AllocationHeader::Place(raw, 7, 64);
    EXPECT_EQ(p, raw + 64);
    EXPECT_EQ(AllocationHeader::Raw(p), raw);
    EXPECT_EQ(AllocationHeader::Size(p), 7u);
}

TEST(BlockMap, NodesComeAndGoWithTheirBlocks)
{
    BlockMap map;
    // A leaf covers 16 KiB of addresses: aligned to one, the first blocks share a leaf
    // wherever the linker puts the array (aligned to 16 bytes it could straddle two).
    alignas(16384) static unsigned char area[1 << 16];
    EXPECT_FALSE(map.Contains(area));
    ASSERT_TRUE(map.Insert(area));
    size_t oneLeaf = map.GetBookKeepingBytes();
    // The first insert builds one node on each level from root to leaf, so the bookkeeping is
    // exactly one full path.
    EXPECT_EQ(oneLeaf, BlockMap::kRootNodeBytes + BlockMap::kSecondNodeBytes + BlockMap::kThirdNodeBytes + BlockMap::kLeafBytes);
    ASSERT_TRUE(map.Insert(area + 16));
    EXPECT_EQ(map.GetBookKeepingBytes(), oneLeaf) << "same leaf";
    // Offset 8704 is still below 16384, so this third block falls in the same leaf, and all three
    // must be removed before the path can go.
    ASSERT_TRUE(map.Insert(area + 8192 + 512));
    EXPECT_TRUE(map.Contains(area + 16));
    EXPECT_FALSE(map.Contains(area + 32));
    EXPECT_FALSE(map.Contains(area + 8)) << "interior addresses are never blocks";
    map.Remove(area);
    map.Remove(area + 16);
    map.Remove(area + 8192 + 512);
    EXPECT_EQ(map.GetBookKeepingBytes(), 0u) << "every node freed with its last block";
    EXPECT_EQ(map.GetRegionCount(), 0);
}

// Emptied nodes are kept for reuse: a reused node must hold none of its old bits.
TEST(BlockMap, ReusedNodesStartEmpty)
{
    BlockMap map;
    // A leaf covers 16 KiB of addresses: aligned to one, the first blocks share a leaf
    // wherever the linker puts the array (aligned to 16 bytes it could straddle two).
    alignas(16384) static unsigned char area[1 << 16];
    const size_t fullPath = BlockMap::kRootNodeBytes + BlockMap::kSecondNodeBytes + BlockMap::kThirdNodeBytes + BlockMap::kLeafBytes;
    for (int round = 0; round < 3; ++round)
    {
        // The rounds use offsets 0 and 48, then 32 and 80, then 64 and 112. The second of each
        // pair never equals 0, 32 or 64, so the probes of the other rounds' first offsets below
        // can only hit a bit left over from an earlier round.
        ASSERT_TRUE(map.Insert(area + 32 * round));
        ASSERT_TRUE(map.Insert(area + 48 + 32 * round));
        EXPECT_EQ(map.GetBookKeepingBytes(), fullPath);
        for (int other = 0; other < 3; ++other)
        {
            if (other != round)
            {
                EXPECT_FALSE(map.Contains(area + 32 * other)) << "round " << round << ", left from round " << other;
            }
        }
        EXPECT_TRUE(map.Remove(area + 32 * round));
        EXPECT_TRUE(map.Remove(area + 48 + 32 * round));
        // Removing an address that is no longer in the map reports false and leaves the figures
        // alone. TryDeallocate relies on this answer to turn away blocks it does not own.
        EXPECT_FALSE(map.Remove(area + 48 + 32 * round));
        EXPECT_EQ(map.GetBookKeepingBytes(), 0u) << "the figure counts only nodes in the map";
        EXPECT_EQ(map.GetRegionCount(), 0);
    }
}

// The upper 32 bits of an address select its region. Eight regions are more than the map keeps
// inline, so the rest go to the overflow storage and must behave the same there.
TEST(BlockMap, AddressesBeyondFiveRegionsStayTracked)
{
    LogCapture capture;
    BlockMap map;
    std::vector<const void*> addresses;
    // These addresses are made up and never dereferenced; the map only works on their bits. 0x1230
    // is a multiple of 16, as a block address has to be.
    for (uint64_t region = 1; region <= 8; ++region)
        addresses.push_back(reinterpret_cast<const void*>((region << 32) | 0x1230));
    for (const void* a : addresses)
        ASSERT_TRUE(map.Insert(a));
    EXPECT_EQ(map.GetRegionCount(), 8);
    EXPECT_TRUE(map.UsedOverflowRegions());
    for (const void* a : addresses)
        EXPECT_TRUE(map.Contains(a));
    for (const void* a : addresses)
        map.Remove(a);
    EXPECT_EQ(map.GetBookKeepingBytes(), 0u);
    EXPECT_TRUE(capture.messages().empty()) << "tracked regions are no error";
}

// The memory manager's shutdown destroys allocators while blocks are still live: the
// map's nodes, inline and overflow regions alike, must go with it (LeakSanitizer
// reports them otherwise).
TEST(BlockMap, DestroyedWithLiveBlocksReleasesItsNodes)
{
    BlockMap map;
    for (uint64_t region = 0; region <= 8; ++region)
    {
        ASSERT_TRUE(map.Insert(reinterpret_cast<const void*>((region << 32) | 0x1230)));
        // The second address lies far from the first within the same 4 GiB region, so each region
        // owns more than a single path of nodes when the map is destroyed.
        ASSERT_TRUE(map.Insert(reinterpret_cast<const void*>((region << 32) | 0x7f654320)));
    }
    EXPECT_TRUE(map.UsedOverflowRegions());
    EXPECT_GT(map.GetBookKeepingBytes(), 0u);
}

// The allocator's destructor does not free live blocks. The test therefore saves the raw pointer
// while the allocator exists, and hands the memory back itself at the end.
TEST(TalvoDefaultAllocator, DestroyedWithLiveBlocksLeavesThemReadable)
{
    void* raw = nullptr;
    char* live = nullptr;
    {
        TalvoDefaultAllocator<LowLevelAllocator> allocator("TEST_DEFAULT");
        live = static_cast<char*>(allocator.Allocate(64, 16));
        ASSERT_NE(live, nullptr);
        std::memset(live, 0x5A, 64);
        raw = AllocationHeader::Raw(live);
    }
    EXPECT_EQ(live[63], 0x5A);
    LowLevelAllocator::Free(raw);
}

TEST(TalvoDefaultAllocator, FiguresMapAndReallocation)
{
    TalvoDefaultAllocator<LowLevelAllocator> allocator("TEST_DEFAULT");
    char* a = static_cast<char*>(allocator.Allocate(100, 16));
    char* b = static_cast<char*>(allocator.Allocate(50, 64));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 150u);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 2);
    EXPECT_TRUE(allocator.Contains(a));
    // a + 16 is a slot of its own inside the 100-byte block, but only the start of a block is
    // entered in the map.
    EXPECT_FALSE(allocator.Contains(a + 16));
    int stackValue = 0;
    EXPECT_FALSE(allocator.Contains(&stackValue));
    EXPECT_EQ(allocator.GetBlockSize(b), 50u);

    for (int i = 0; i < 50; ++i)
        b[i] = static_cast<char>(i * 3);
    // Alignment 64 must hold again at the new place. Realloc may return a raw block with a
    // different remainder modulo 64, and Reallocate then shifts the data to the new offset; the
    // pattern check below would catch a wrong shift.
    char* grown = static_cast<char*>(allocator.Reallocate(b, 100000, 64));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 64, 0u);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(grown[i], static_cast<char>(i * 3));
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 100100u);
    // The figure grows by the difference only: 150 + (100000 - 50) = 100100. The old and new sizes
    // are never counted together, so the peak is the same number.
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 100100u);
    EXPECT_TRUE(allocator.Contains(grown));

    // The map lookup fails before any header is read, so asking about a stack address touches no
    // memory around it.
    EXPECT_FALSE(allocator.TryDeallocate(&stackValue));
    allocator.Deallocate(a);
    allocator.Deallocate(grown);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
    EXPECT_EQ(allocator.GetMapBookKeepingBytes(), 0u);
}

TEST(Tlsf, CheckStaysCleanUnderRandomUse)
{
    // The 64 spare bytes leave room to round the start up to a multiple of 16 without the 256 KiB
    // pool running past the vector.
    std::vector<unsigned char> memory(256 * 1024 + 64);
    void* base = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15));
    Tlsf::Control* control = Tlsf::Create(base, 256 * 1024);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Tlsf::Check(control), 0);
    std::mt19937 random(1234);
    std::vector<std::pair<void*, size_t>> live;
    for (int step = 0; step < 4000; ++step)
    {
        if (live.empty() || random() % 3 != 0)
        {
            size_t size = 1 + random() % 3000;
            // Gives alignments of 8, 16, 32 or 64.
            size_t align = size_t(8) << (random() % 4);
            void* p = Tlsf::MemAlign(control, align, size);
            // About two steps in three allocate, so the fixed pool can run full. A null is then a
            // normal answer and the step is skipped.
            if (p == nullptr)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
            ASSERT_GE(Tlsf::BlockSize(p), size);
            // Filling the whole requested size means that a block handed out too short would
            // damage its neighbour's header, which the checks can then detect.
            std::memset(p, 0x5A, size);
            live.emplace_back(p, size);
        }
        else
        {
            size_t index = random() % live.size();
            if (random() % 2)
            {
                size_t newSize = 1 + random() % 4000;
                // Null means the block could not be resized where it is. It stays valid at its old
                // size, so the list entry is left unchanged.
                if (Tlsf::ReallocInPlace(control, live[index].first, newSize) != nullptr)
                    live[index].second = newSize;
            }
            else
            {
                Tlsf::Free(control, live[index].first);
                // Overwriting the entry with the last one removes it without shifting the others;
                // the order of the list does not matter here.
                live[index] = live.back();
                live.pop_back();
            }
        }
        if (step % 500 == 0)
        {
            ASSERT_EQ(Tlsf::Check(control), 0) << "step " << step;
            ASSERT_EQ(Tlsf::CheckPool(control), 0) << "step " << step;
        }
    }
    for (auto& block : live)
        Tlsf::Free(control, block.first);
    EXPECT_EQ(Tlsf::Check(control), 0);
    EXPECT_EQ(Tlsf::CheckPool(control), 0);
    // Everything merged back into one free block.
    int blocks = 0;
    // A used block adds 100 and a free one adds 1, so a total of 1 can only mean a single free
    // block and no used ones.
    Tlsf::Walk(control, [](void*, size_t, bool used, void* count) { *static_cast<int*>(count) += used ? 100 : 1; }, &blocks);
    EXPECT_EQ(blocks, 1);
    Tlsf::Destroy(control);
}

TEST(DynamicHeapAllocator, RequestsAreRoundedToSizeClasses)
{
    struct Case
    {
        size_t size;
        size_t align;
        size_t expected;
    };
    // Small sizes go up to a multiple of 16: 33 to 48, 1000 to 1008. 5000 becomes 5120 and not
    // 5008, so larger sizes are rounded in coarser steps. A higher alignment counts too: 100 at 64
    // gives 128.
    const Case cases[] = {{33, 16, 48}, {1000, 16, 1008}, {5000, 16, 5120}, {16, 16, 16}, {20, 16, 32}, {100, 64, 128}};
    for (const Case& c : cases)
    {
        size_t out = 0;
        ASSERT_TRUE(DynamicHeapAllocator<LowLevelAllocator>::RoundedSize(c.size, c.align, out));
        EXPECT_EQ(out, c.expected) << c.size;
    }
    size_t out;
    // Rounding a size this close to SIZE_MAX up to a multiple of 16 would wrap to a tiny number,
    // so it has to be refused.
    EXPECT_FALSE(DynamicHeapAllocator<LowLevelAllocator>::RoundedSize(SIZE_MAX - 8, 16, out));
}

TEST(DynamicHeapAllocator, PoolsAndLargeBlocksByRequestSize)
{
    constexpr size_t kPool = 1024 * 1024;
    DynamicHeapAllocator<LowLevelAllocator> heap(kPool, 256, true, "TEST_HEAP");

    void* small = heap.Allocate(100, 16);
    EXPECT_EQ(heap.GetPoolCount(true), 1);
    EXPECT_EQ(heap.GetReservedMemorySize(), kPool);

    // 300 KiB: only the front pool of the large list is tried, else a new pool.
    constexpr size_t k300 = 300 * 1024;
    void* a = heap.Allocate(k300, 16);
    void* b = heap.Allocate(k300, 16);
    void* c = heap.Allocate(k300, 16);
    // Three blocks of 300 KiB take 900 of the pool's 1024 KiB. The fourth does not fit in the
    // remaining 124 KiB and opens a second pool.
    EXPECT_EQ(heap.GetPoolCount(false), 1);
    void* d = heap.Allocate(k300, 16);
    void* e = heap.Allocate(k300, 16);
    void* f = heap.Allocate(k300, 16);
    EXPECT_EQ(heap.GetPoolCount(false), 2);
    // 200 KiB may come from any pool: the older pool has room again.
    heap.Deallocate(a);
    void* g = heap.Allocate(200 * 1024, 16);
    EXPECT_EQ(heap.GetPoolCount(false), 2);
    // 600 KiB is tried in the front pool only, then becomes a large block.
    void* h = heap.Allocate(600 * 1024, 16);
    // The pool count stays at two while the large count rises to one, which shows that the block
    // went directly to the low-level allocator.
    EXPECT_EQ(heap.GetPoolCount(false), 2);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 1);
    EXPECT_EQ(heap.GetBlockSize(h), 600u * 1024);
    for (void* p : {small, b, c, d, e, f, g, h})
    {
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(heap.Contains(p));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    EXPECT_EQ(heap.CountIntegrityFaults(), 0);

    size_t reservedBefore = heap.GetReservedMemorySize();
    heap.Deallocate(small);
    EXPECT_EQ(heap.GetPoolCount(true), 0) << "the last free returns the pool";
    EXPECT_EQ(heap.GetReservedMemorySize(), reservedBefore - kPool);
    // a is missing from the list because it was freed above; its room in the older pool went to g.
    for (void* p : {b, c, d, e, f, g, h})
        EXPECT_TRUE(heap.TryDeallocate(p));
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    int stackValue;
    EXPECT_FALSE(heap.TryDeallocate(&stackValue));
}

TEST(DynamicHeapAllocator, ReallocateInPlaceOrByMoving)
{
    DynamicHeapAllocator<LowLevelAllocator> heap(64 * 1024, 0, false, "TEST_HEAP");
    char* p = static_cast<char*>(heap.Allocate(100, 16));
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<char>(i);
    char* q = static_cast<char*>(heap.Reallocate(p, 200, 16));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q, p) << "the free space after the block is used in place";
    char* blocker = static_cast<char*>(heap.Allocate(64, 16));
    char* r = static_cast<char*>(heap.Reallocate(q, 40000, 32));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 32, 0u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(r[i], static_cast<char>(i));
    // 100000 bytes exceed the 64 KiB pool size, so the contents have to move out of the pool into
    // a large block.
    char* large = static_cast<char*>(heap.Reallocate(r, 100000, 16));
    ASSERT_NE(large, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(large[i], static_cast<char>(i));
    // Reallocating to size 0 frees the block and returns null. The zero counts at the end depend
    // on it, as large is not freed anywhere else.
    EXPECT_EQ(heap.Reallocate(large, 0, 16), nullptr);
    heap.Deallocate(blocker);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
}

// Refuses large requests, as a system out of memory would.
struct RefusingLargeBlocks
{
    // The limit lies between the 64 KiB pool size and the 200000 bytes requested below, so only
    // the large allocation is refused.
    static void* Malloc(size_t size) { return size > 100000 ? nullptr : std::malloc(size); }
    static void* Realloc(void* p, size_t size) { return size > 100000 ? nullptr : std::realloc(p, size); }
    static void Free(void* p) { std::free(p); }
};

TEST(DynamicHeapAllocator, RefusedLargeBlockProbesThenReportsOutOfMemory)
{
    DynamicHeapAllocator<RefusingLargeBlocks> heap(64 * 1024, 0, true, "TEST_HEAP");
    LogCapture capture;
    EXPECT_EQ(heap.Allocate(200000, 16), nullptr);
    auto console = capture.console();
    // Four numbered probes and one final report. The count is asserted first because the loop
    // indexes the entries.
    ASSERT_EQ(console.size(), 5u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(console[i].text, "DynamicHeapAllocator allocation probe " + std::to_string(i + 1) +
                                       " failed - Could not get memory for large allocation 200000.\n");
    }
    EXPECT_EQ(console[4].text, "DynamicHeapAllocator out of memory - Could not get memory for large allocation 200000!\n");
}

TEST(DynamicHeapAllocator, HeapCheckAfterStress)
{
    DynamicHeapAllocator<LowLevelAllocator> heap(128 * 1024, 512, true, "TEST_HEAP");
    std::mt19937 random(99);
    std::vector<void*> live;
    for (int step = 0; step < 5000; ++step)
    {
        if (live.empty() || random() % 5 < 3)
        {
            // A quarter of the requests range up to 40000 bytes and the rest up to 600, so sizes
            // fall on both sides of the 512 passed to the constructor.
            size_t size = random() % 4 == 0 ? 1 + random() % 40000 : 1 + random() % 600;
            void* p = heap.Allocate(size, 16 << (random() % 3));
            // Unlike the fixed TLSF pool above, the heap can add pools, so a null here is a
            // failure.
            ASSERT_NE(p, nullptr);
            std::memset(p, 0x33, size);
            live.push_back(p);
        }
        else
        {
            size_t index = random() % live.size();
            if (random() % 3 == 0)
            {
                // The added 1 keeps the size above zero, since a size of 0 would free the block
                // and return null.
                void* q = heap.Reallocate(live[index], 1 + random() % 8000, 16);
                ASSERT_NE(q, nullptr);
                live[index] = q;
            }
            else
            {
                heap.Deallocate(live[index]);
                live[index] = live.back();
                live.pop_back();
            }
        }
    }
    EXPECT_EQ(heap.CountIntegrityFaults(), 0);
    EXPECT_TRUE(heap.CheckIntegrity());
    for (void* p : live)
        heap.Deallocate(p);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetPoolCount(true) + heap.GetPoolCount(false), 0);
}
} // namespace
