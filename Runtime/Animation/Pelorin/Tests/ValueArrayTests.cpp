/*
 * Checks how value constants, arrays, masks and weights are created, copied, searched and
 * destroyed, and how a fixed block hands out memory. Most tests write a short list of entries by
 * hand, build records from it and read single slots back through the count and pointer pairs.
 * Destruction is explicit, so each test returns its records to the allocator that made them. The
 * last test gives up on hand-written cases and feeds random kinds, slots and maps to the same
 * functions, looking for accesses outside the arrays.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/ValueArray.h"
#include "Runtime/Core/Startup/Checksums.h"

namespace
{
using namespace pelorin;

// A constant over entries written in code; the entries live in the fixture.
struct ConstantFixture
{
    std::vector<ValueConstant> entries;
    ValueArrayConstant constant;

    // The entries are moved into the member first, and only then is the constant pointed at them.
    // An empty list gives a null pointer with count 0, the same form an empty constant has when
    // the library creates it.
    explicit ConstantFixture(std::vector<ValueConstant> values) : entries(std::move(values))
    {
        constant.m_ValueArray.count = static_cast<uint32_t>(entries.size());
        constant.m_ValueArray.data.Set(entries.empty() ? nullptr : entries.data());
    }
    // A copied constant would still refer to the entries of the object it was copied from, so
    // copying is ruled out.
    ConstantFixture(const ConstantFixture&) = delete;
};

class ValueArrayTest : public ::testing::Test
{
protected:
    memory::PelorinAllocator m_Allocator{kMemAnimation};
};

// Looks up some known IDs and names, then hashes all the names again and compares. Index 102 is
// the last valid one, so 103 and -1 probe both ends of the range: the ID lookup answers 0 and the
// name lookup null.
TEST_F(ValueArrayTest, PredefinedIDsAreTheNamesHashes)
{
    EXPECT_EQ(0x7D7FBE84u, GetPredefinedValueID(kPredefinedGravityWeight));
    EXPECT_EQ(0xF8D29E9Fu, GetPredefinedValueID(kPredefinedPositionX));
    EXPECT_STREQ("ScaleZ", GetPredefinedValueName(kPredefinedScaleZ));
    EXPECT_STREQ("DynamicCurve", GetPredefinedValueName(102));
    for (int32_t i = 0; i < kPredefinedValueCount; ++i)
    {
        const char* name = GetPredefinedValueName(i);
        // The ID must be the plain CRC32 of the name's characters without the terminator, so
        // renaming an entry in the table changes its ID.
        EXPECT_EQ(CRC32End(UpdateCRC32(CRC32Begin(), name, std::strlen(name))), GetPredefinedValueID(i)) << name;
    }
    EXPECT_EQ(0u, GetPredefinedValueID(103));
    EXPECT_EQ(nullptr, GetPredefinedValueName(-1));
}

TEST_F(ValueArrayTest, ConstantsAreMadeClonedSearchedAndFreed)
{
    // A count of 0 is a valid request and not a failure. It gives a real record without entries,
    // which still has to be destroyed.
    ValueArrayConstant* empty = CreateValueArrayConstant(kValueFloat, 0, m_Allocator);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, empty->m_ValueArray.count);
    EXPECT_TRUE(empty->m_ValueArray.data.IsNull());
    EXPECT_EQ(-1, FindValueIndex(empty, 0));
    DestroyValueArrayConstant(empty, m_Allocator);
    // Destroying null does nothing, so callers need no check of their own.
    DestroyValueArrayConstant(nullptr, m_Allocator);
    EXPECT_EQ(-1, FindValueIndex(nullptr, 0));

    ValueArrayConstant* made = CreateValueArrayConstant(kValuePosition, 3, m_Allocator);
    ASSERT_NE(nullptr, made);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const ValueConstant& entry = made->m_ValueArray.begin()[i];
        EXPECT_EQ(kValuePosition, entry.m_Type);
        // All entries share one kind, so entry i owns slot i of that kind. IDs stay 0 until the
        // caller fills them in.
        EXPECT_EQ(i, entry.m_Index);
        EXPECT_EQ(0u, entry.m_ID);
    }
    // Entries 1 and 2 get the same ID, and the search must then stop at entry 1.
    made->m_ValueArray.begin()[1].m_ID = 7;
    made->m_ValueArray.begin()[2].m_ID = 7;
    EXPECT_EQ(1, FindValueIndex(made, 7)) << "the first of equal IDs";
    EXPECT_EQ(-1, FindValueIndex(made, 8));

    // Ten entries are asked for but the source has three, so the clone holds three.
    ValueArrayConstant* clone = CloneValueArrayConstant(*made, 10, m_Allocator);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(3u, clone->m_ValueArray.count) << "never more entries than the source has";
    EXPECT_EQ(7u, clone->m_ValueArray.begin()[2].m_ID);
    DestroyValueArrayConstant(clone, m_Allocator);
    DestroyValueArrayConstant(made, m_Allocator);
}

// A new array must be usable before anything is written to it: numbers at 0, rotations at the
// identity and scales at 1. The last two entries carry bare kind numbers, and the bool, int and
// float counts must come out as if those two were not there.
TEST_F(ValueArrayTest, ArraysStartAtTheirKindsRestValues)
{
    ConstantFixture fixture({{1, 0, kValueBool, 0},
                             {2, 0, kValueTrigger, 1},
                             {3, 0, kValueInt, 0},
                             {4, 0, kValueFloat, 0},
                             {5, 0, kValuePosition, 0},
                             {6, 0, kValueQuaternion, 0},
                             {7, 0, kValueScale, 0},
                             {8, 0, 2, 0},
                             {9, 0, 5, 0}});
    ValueArray* values = CreateValueArray(fixture.constant, m_Allocator);
    ASSERT_NE(nullptr, values);
    EXPECT_EQ(2u, values->m_BoolCount) << "bools and triggers share the bool array";
    EXPECT_EQ(1u, values->m_IntCount);
    EXPECT_EQ(1u, values->m_FloatCount);
    // The trigger is slot 1 because it follows the bool in the shared array. Bools and triggers
    // therefore need slot numbers from one common sequence.
    EXPECT_FALSE(values->m_BoolValues.Get()[1]);
    EXPECT_EQ(0, values->m_IntValues.Get()[0]);
    EXPECT_EQ(0.0f, values->m_PositionValues.Get()[0].w);
    EXPECT_EQ(1.0f, values->m_QuaternionValues.Get()[0].w);
    EXPECT_EQ(0.0f, values->m_QuaternionValues.Get()[0].x);
    EXPECT_EQ(1.0f, values->m_ScaleValues.Get()[0].y);
    // Vector elements must start on a 16-byte boundary, which comes from the alignment of their
    // type being passed to the allocator.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values->m_ScaleValues.Get()) % 16);

    ValueArrayMask* mask = CreateValueArrayMask(fixture.constant, m_Allocator);
    ValueArrayWeight* weights = CreateValueArrayWeight(fixture.constant, m_Allocator);
    ASSERT_NE(nullptr, mask);
    ASSERT_NE(nullptr, weights);
    // Masks and weights are built from the same constant but leave out bools, so that pair is
    // empty and its pointer is null.
    EXPECT_EQ(0u, mask->m_BoolCount);
    EXPECT_TRUE(mask->m_BoolValues.IsNull());
    EXPECT_EQ(1u, mask->m_QuaternionCount);
    EXPECT_EQ(0u, weights->m_BoolCount);
    ValueArrayWeightFill(*weights, 0.5f);
    EXPECT_EQ(0.5f, weights->m_ScaleValues.Get()[0]);
    DestroyValueArrayWeight(weights, m_Allocator);
    DestroyValueArrayMask(mask, m_Allocator);
    DestroyValueArray(values, m_Allocator);
}

// With only bools and triggers, all the pairs of a mask or weight record are empty and their
// pointers are null. Filling and inverting must accept that and touch nothing.
TEST_F(ValueArrayTest, BoolOnlyConstantGivesEmptyMasksAndWeights)
{
    ConstantFixture fixture({{1, 0, kValueBool, 0}, {2, 0, kValueTrigger, 1}});
    ValueArrayMask* mask = CreateValueArrayMask(fixture.constant, m_Allocator);
    ValueArrayWeight* weights = CreateValueArrayWeight(fixture.constant, m_Allocator);
    ASSERT_NE(nullptr, mask);
    ValueArrayMaskFill(*mask, 1);
    ValueArrayMaskInvert(*mask);
    ValueArrayWeightFill(*weights, 1.0f);
    EXPECT_EQ(0u, mask->m_IntCount + mask->m_FloatCount + mask->m_PositionCount + mask->m_QuaternionCount + mask->m_ScaleCount);
    DestroyValueArrayWeight(weights, m_Allocator);
    DestroyValueArrayMask(mask, m_Allocator);
}

// A plain copy goes by slot number within each kind and ignores IDs, which is why they can all be
// 0 here. The source has one float and the destination two, so slot 0 is copied and slot 1 keeps
// its 9.
TEST_F(ValueArrayTest, CopyTakesTheCommonPrefixOfEveryKind)
{
    ConstantFixture small({{0, 0, kValueFloat, 0}, {0, 0, kValueInt, 0}});
    ConstantFixture large({{0, 0, kValueFloat, 0}, {0, 0, kValueFloat, 1}, {0, 0, kValueInt, 0}, {0, 0, kValueBool, 0}});
    ValueArray* source = CreateValueArray(small.constant, m_Allocator);
    ValueArray* destination = CreateValueArray(large.constant, m_Allocator);
    source->m_FloatValues.Get()[0] = 2.0f;
    source->m_IntValues.Get()[0] = 5;
    destination->m_FloatValues.Get()[1] = 9.0f;
    // The source has no bools at all, so this one must survive the copy.
    destination->m_BoolValues.Get()[0] = true;
    ValueArrayCopy(*source, *destination);
    EXPECT_EQ(2.0f, destination->m_FloatValues.Get()[0]);
    EXPECT_EQ(9.0f, destination->m_FloatValues.Get()[1]);
    EXPECT_EQ(5, destination->m_IntValues.Get()[0]);
    EXPECT_TRUE(destination->m_BoolValues.Get()[0]);
    // Now the source is the longer record, and the copy has to stop at the one float the
    // destination can hold.
    ValueArrayCopy(*destination, *source);
    EXPECT_EQ(2.0f, source->m_FloatValues.Get()[0]);
    DestroyValueArray(source, m_Allocator);
    DestroyValueArray(destination, m_Allocator);
}

TEST_F(ValueArrayTest, GatherAndScatterFollowTheMapWithinOneKind)
{
    // Source: float A (slot 0), int B (slot 0), float C (slot 1). Destination: float at
    // slot 1, int at slot 0, float at slot 0.
    ConstantFixture from({{1, 0, kValueFloat, 0}, {2, 0, kValueInt, 0}, {3, 0, kValueFloat, 1}});
    ConstantFixture to({{3, 0, kValueFloat, 1}, {2, 0, kValueInt, 0}, {1, 0, kValueFloat, 0}});
    ValueArray* source = CreateValueArray(from.constant, m_Allocator);
    ValueArray* destination = CreateValueArray(to.constant, m_Allocator);
    source->m_FloatValues.Get()[0] = 10.0f;
    source->m_FloatValues.Get()[1] = 30.0f;
    source->m_IntValues.Get()[0] = 20;

    // Destination entry 0 takes source 2, entry 1 takes source 0 (float onto int: skipped),
    // entry 2 takes nothing.
    const int32_t gather[] = {2, 0, -1};
    ValueArrayCopyGather(from.constant, *source, to.constant, *destination, gather);
    EXPECT_EQ(30.0f, destination->m_FloatValues.Get()[1]);
    // The map pointed a float at this integer. The kinds differ, so the slot keeps the 0 it was
    // created with.
    EXPECT_EQ(0, destination->m_IntValues.Get()[0]);
    EXPECT_EQ(0.0f, destination->m_FloatValues.Get()[0]);

    // Source entry 0 goes to destination 2, entry 1 to destination 1.
    const int32_t scatter[] = {2, 1, 7};
    ValueArrayCopyScatter(from.constant, *source, to.constant, *destination, scatter);
    EXPECT_EQ(10.0f, destination->m_FloatValues.Get()[0]);
    EXPECT_EQ(20, destination->m_IntValues.Get()[0]);
    DestroyValueArray(source, m_Allocator);
    DestroyValueArray(destination, m_Allocator);
}

// Works through one small example. Mask a starts as floats {1, 1} and quaternion {1}, and b as {0,
// 1} and {0}. After the AND, a equals b, and inverting gives {1, 0} and {1}, which is then copied
// to b and finally cleared.
TEST_F(ValueArrayTest, MaskOperations)
{
    ConstantFixture fixture({{0, 0, kValueFloat, 0}, {0, 0, kValueFloat, 1}, {0, 0, kValueQuaternion, 0}});
    ValueArrayMask* a = CreateValueArrayMask(fixture.constant, m_Allocator);
    ValueArrayMask* b = CreateValueArrayMask(fixture.constant, m_Allocator);
    ValueArrayMaskFill(*a, 1);
    b->m_FloatValues.Get()[1] = 1;
    ValueArrayMaskAnd(*a, *b);
    EXPECT_EQ(0, a->m_FloatValues.Get()[0]);
    EXPECT_EQ(1, a->m_FloatValues.Get()[1]);
    EXPECT_EQ(0, a->m_QuaternionValues.Get()[0]);
    ValueArrayMaskInvert(*a);
    EXPECT_EQ(1, a->m_FloatValues.Get()[0]);
    EXPECT_EQ(0, a->m_FloatValues.Get()[1]);
    ValueArrayMaskCopy(*b, *a);
    EXPECT_EQ(1, b->m_QuaternionValues.Get()[0]);
    ValueArrayMaskClear(*b);
    EXPECT_EQ(0, b->m_FloatValues.Get()[0]);
    DestroyValueArrayMask(a, m_Allocator);
    DestroyValueArrayMask(b, m_Allocator);
}

// Follows the cursor through a 64-byte block. Three bytes move it to 3, the next request is
// aligned up to 16 and ends at 32, and 40 more bytes would need 72, so they are refused.
TEST(InPlaceAllocatorTest, HandsOutAlignedBytesUntilTheBlockIsFull)
{
    alignas(16) unsigned char block[64];
    memory::InPlaceAllocator allocator(block, sizeof(block));
    void* first = allocator.Allocate(3, 1);
    EXPECT_EQ(block, first);
    void* second = allocator.Allocate(16, 16);
    EXPECT_EQ(block + 16, second);
    EXPECT_EQ(32u, allocator.GetUsed());
    EXPECT_EQ(nullptr, allocator.Allocate(40, 4));
    EXPECT_EQ(32u, allocator.GetUsed()) << "a refused request leaves the cursor";
    // Adding this size to the cursor would wrap round: 32 + SIZE_MAX - 8 comes out as 23, which
    // looks as if it fits. The request must be refused all the same.
    EXPECT_EQ(nullptr, allocator.Allocate(SIZE_MAX - 8, 16));
    // Exactly the remaining 32 bytes, so a request that ends on the block's last byte is still
    // granted. After it not even one byte is left.
    EXPECT_EQ(block + 32, allocator.Allocate(32, 8));
    EXPECT_EQ(nullptr, allocator.Allocate(1, 1));

    // A constant too large for the block is refused whole.
    alignas(16) unsigned char small[48];
    memory::InPlaceAllocator tight(small, sizeof(small));
    // The record itself comes first and its eight entries second. The entries alone need more than
    // 48 bytes, so the second step fails and the result must be null, not a record without
    // entries.
    EXPECT_EQ(nullptr, CreateValueArrayConstant(kValueFloat, 8, tight));
}

// Constants from clip and controller data can name any kind and any slot: arrays made
// from them, and copies between them through any map, stay within their arrays.
TEST(ValueArrayMutationTest, ArbitraryEntriesAndMapsStayInBounds)
{
    memory::PelorinAllocator allocator(kMemAnimation);
    // The seed is fixed, so a failing round comes back on the next run.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round)
    {
        auto makeEntries = [&random]
        {
            std::vector<ValueConstant> entries(random() % 12);
            // Kinds run from 0 to 10 and include numbers that have no array. Slots are mostly 0 to
            // 7, but about one in six is any 32-bit number. With at most 11 entries, many slots
            // lie past the end of their kind's array and some are used twice.
            for (ValueConstant& entry : entries)
                entry = ValueConstant{static_cast<uint32_t>(random() % 4), 0, static_cast<uint32_t>(random() % 11),
                                      static_cast<uint32_t>(random() % 6 == 0 ? random() : random() % 8)};
            return entries;
        };
        ConstantFixture from(makeEntries());
        ConstantFixture to(makeEntries());
        ValueArray* source = CreateValueArray(from.constant, allocator);
        ValueArray* destination = CreateValueArray(to.constant, allocator);
        ASSERT_NE(nullptr, source);
        ASSERT_NE(nullptr, destination);
        // Gather reads one map item for each destination entry and scatter one for each source
        // entry, so the two maps differ in length.
        std::vector<int32_t> gather(to.entries.size()), scatter(from.entries.size());
        // Map items run from -2 to 13, which covers negative ones and ones past the last possible
        // entry.
        for (int32_t& j : gather)
            j = static_cast<int32_t>(random() % 16) - 2;
        for (int32_t& j : scatter)
            j = static_cast<int32_t>(random() % 16) - 2;
        // No copied value is compared from here on. What is tested is that no call reads or writes
        // outside its arrays, which shows best under a memory checker.
        ValueArrayCopyGather(from.constant, *source, to.constant, *destination, gather.data());
        ValueArrayCopyScatter(from.constant, *source, to.constant, *destination, scatter.data());
        ValueArrayCopy(*source, *destination);
        ValueArrayMask* mask = CreateValueArrayMask(from.constant, allocator);
        // The two masks come from different constants, so their counts usually differ and the
        // shorter one has to set the limit.
        ValueArrayMask* other = CreateValueArrayMask(to.constant, allocator);
        ValueArrayMaskCopy(*mask, *other);
        ValueArrayMaskAnd(*other, *mask);
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArrayMask(other, allocator);
        DestroyValueArray(source, allocator);
        DestroyValueArray(destination, allocator);
    }
}
} // namespace
