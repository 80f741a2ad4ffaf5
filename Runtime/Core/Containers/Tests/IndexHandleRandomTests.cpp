/*
 * Checks an allocator of generation-stamped index handles and a xorshift random generator. A
 * handle holds the index in its low 24 bits and a generation in the top 8, which is how a stale
 * handle is told from a new one for the same index. Allocate and AllocateIndex draw on the same
 * stack of freed indices, so the tests pin the exact order in which indices return.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Containers/IndexHandleAllocator.h"
#include "Runtime/Core/Containers/XorshiftRandom.h"

namespace
{
TEST(IndexHandleAllocator, AllocateFreeAndReuse)
{
    IndexHandleAllocator allocator;
    const uint32_t first = allocator.Allocate();
    // Generation 1 sits above index 1. Index 0 is reserved, so a handle of 0 is not valid.
    EXPECT_EQ(first, 0x01000001u);
    EXPECT_TRUE(allocator.IsValid(first));
    EXPECT_FALSE(allocator.IsValid(0));

    const uint32_t second = allocator.Allocate();
    EXPECT_EQ(second, 0x01000002u);

    allocator.Free(first);
    EXPECT_FALSE(allocator.IsValid(first));
    EXPECT_TRUE(allocator.IsValid(second));

    const uint32_t reused = allocator.Allocate();
    // Index 1 is used again but with generation 2, so the old handle 0x01000001 no longer matches.
    EXPECT_EQ(reused, 0x02000001u);
    EXPECT_TRUE(allocator.IsValid(reused));
    EXPECT_FALSE(allocator.IsValid(first));
    EXPECT_EQ(allocator.AllocateIndex(), 3u);
    // Handles outside the table are not valid.
    EXPECT_FALSE(allocator.IsValid(0x01000100u));
}

TEST(IndexHandleAllocator, FreeListIsLastInFirstOut)
{
    IndexHandleAllocator allocator;
    std::vector<uint32_t> handles;
    for (int i = 0; i < 5; ++i)
        handles.push_back(allocator.Allocate());
    allocator.Free(handles[1]);
    allocator.Free(handles[3] & IndexHandleAllocator::kIndexMask); // a bare index frees too
    // Index 2 was freed first and index 4 second, so 4 comes back first. With the stack empty, the
    // next index is the unused 6.
    EXPECT_EQ(allocator.AllocateIndex(), 4u);
    EXPECT_EQ(allocator.AllocateIndex(), 2u);
    EXPECT_EQ(allocator.AllocateIndex(), 6u);
}

TEST(IndexHandleAllocator, GenerationWrapsAfter256Cycles)
{
    IndexHandleAllocator allocator;
    const uint32_t original = allocator.Allocate();
    uint32_t handle = original;
    for (int cycle = 0; cycle < 256; ++cycle)
    {
        allocator.Free(handle);
        handle = allocator.Allocate();
        EXPECT_EQ(handle & IndexHandleAllocator::kIndexMask, 1u);
    }
    // 256 reuses bring the generation round to where it started.
    EXPECT_EQ(handle, original);
    // The generation has only 8 bits, so a handle kept across exactly 256 reuses of its index
    // passes as valid again.
    EXPECT_TRUE(allocator.IsValid(original));
}

TEST(IndexHandleAllocator, ReleaseAllFreesInAscendingOrder)
{
    IndexHandleAllocator allocator;
    for (int i = 0; i < 3; ++i)
        allocator.Allocate();
    allocator.ReleaseAll();
    // Indices 1, 2 and 3 are freed in that order, which leaves 3 on top; they return as 3, 2, 1
    // before the new index 4.
    EXPECT_EQ(allocator.GetNextFree(), 3u);
    // Generation 2 shows that ReleaseAll makes the earlier handles stale, just as Free does.
    EXPECT_EQ(allocator.Allocate(), 0x02000003u);
    EXPECT_EQ(allocator.AllocateIndex(), 2u);
    EXPECT_EQ(allocator.AllocateIndex(), 1u);
    EXPECT_EQ(allocator.AllocateIndex(), 4u);
}

TEST(IndexHandleAllocator, DoubleAndStrayFreesLeaveTheFreeListIntact)
{
    IndexHandleAllocator allocator;
    const uint32_t a = allocator.Allocate();
    const uint32_t b = allocator.Allocate();
    allocator.Free(a);
    allocator.Free(a);          // second free of the same index
    allocator.Free(0);          // the reserved index
    allocator.Free(0x00ABCDEF); // far outside the table
    const uint32_t c = allocator.Allocate();
    const uint32_t d = allocator.Allocate();
    // Without the guard, index 1 would be handed out twice.
    EXPECT_NE(c & IndexHandleAllocator::kIndexMask, d & IndexHandleAllocator::kIndexMask);
    EXPECT_TRUE(allocator.IsValid(b));
    EXPECT_TRUE(allocator.IsValid(c));
    EXPECT_TRUE(allocator.IsValid(d));
}

TEST(XorshiftRandom, SequenceFromFixedState)
{
    // The generator's published reference state and its first outputs.
    XorshiftRandom random;
    // The state is set directly, without SetSeed, so that this test depends on the generator step
    // alone.
    random.x = 123456789;
    random.y = 362436069;
    random.z = 521288629;
    random.w = 88675123;
    const uint32_t expected[] = {3701687786u, 458299110u, 2500872618u, 3633119408u};
    for (uint32_t value : expected)
        EXPECT_EQ(random.Get(), value);
}

TEST(XorshiftRandom, SeedDerivesTheOtherWords)
{
    XorshiftRandom random;
    random.SetSeed(42);
    EXPECT_EQ(random.x, 42u);
    // Each word follows from the one before it: times 1812433253 plus 1, modulo 2^32. For 42 that
    // gives 3107752595, which is 0xb93c8a93.
    EXPECT_EQ(random.y, 0xb93c8a93u);
    EXPECT_EQ(random.z, 0x49105700u);
    EXPECT_EQ(random.w, 0xf3015301u);
    EXPECT_EQ(random.Get(), 4076870683u);
    EXPECT_EQ(random.Get(), 2922739962u);

    for (int i = 0; i < 1000; ++i)
    {
        const float f = random.GetFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
    // The global generator is seeded (never the all-zero state, which would stick at 0).
    XorshiftRandom& global = GetGlobalRandom();
    EXPECT_NE(global.x | global.y | global.z | global.w, 0u);
}
} // namespace
