/*
 * Tests a writer that lays out structures in one char buffer and links them by relative pointers.
 * Push opens a block, Write fills it at the cursor and Pop closes it. WriteRelativePointer stores
 * the distance to a block that the next Push opens, and Deduplicate can fold that finished block
 * into an equal earlier one. The platform number given to the constructor decides whether pointers
 * take 8 bytes or 4.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialize/SerializedFile/OffsetBlobWriter.h"

namespace
{
template <class T>
T At(const dynamic_array<char>& buffer, size_t position)
{
    T value;
    // Copied because the position need not be aligned for T.
    std::memcpy(&value, buffer.data() + position, sizeof(T));
    return value;
}

// A structure of three int32 reached through a relative pointer from the root.
void WriteTriple(OffsetBlobWriter& writer, int32_t a, int32_t b, int32_t c)
{
    OffsetBlobDeduplicationRecord record;
    writer.WriteRelativePointer(true, record, 4);
    ASSERT_TRUE(writer.IsPushPending());
    writer.Push(12, nullptr, 4);
    writer.Write(a);
    writer.Write(b);
    writer.Write(c);
    writer.Pop();
    // Comes after Pop, when all 12 bytes are in place to be compared. The record is the one filled
    // in with the pointer.
    writer.Deduplicate(record, 4);
}
} // namespace

TEST(OffsetBlobWriterTest, RelativePointersStoreTheDistanceToTheirTarget)
{
    // The exact case: a pointer at 8 whose target block starts at 24 stores 16.
    dynamic_array<char> second(kMemTempAlloc);
    OffsetBlobWriter other(second, 0, 9);
    // The block covers bytes 0 to 19 and the int64 moves the cursor to 8. The target's alignment
    // of 8 rounds the end from 20 up to 24, and 24 - 8 = 16.
    other.Push(20, nullptr, 4);
    other.Write(int64_t(0));
    OffsetBlobDeduplicationRecord pointer;
    other.WriteRelativePointer(true, pointer, 8);
    EXPECT_EQ(At<int32_t>(second, 8), 16);
    EXPECT_EQ(pointer.targetOffset, 24u);
    other.Push(4, nullptr, 8);
    EXPECT_EQ(other.GetBlockOffset(), 24u);
    EXPECT_EQ(second.size(), 28u);
}

TEST(OffsetBlobWriterTest, NullPointersStoreZeroAndStartNoBlock)
{
    dynamic_array<char> buffer(kMemTempAlloc);
    OffsetBlobWriter writer(buffer, 0, -2);
    EXPECT_TRUE(writer.UsesWidePointers());
    writer.SetDeduplicate(true);
    writer.Push(16, nullptr, 16);
    OffsetBlobDeduplicationRecord record;
    writer.WriteRelativePointer(false, record, 8);
    EXPECT_FALSE(writer.IsPushPending());
    EXPECT_EQ(At<int64_t>(buffer, 0), 0);
    // The three fields share one value that marks a record without a target, and Deduplicate then
    // leaves the buffer as it is.
    EXPECT_EQ(record.pointerPosition, 0xFFFFFu);
    EXPECT_EQ(record.targetOffset, 0xFFFFFu);
    EXPECT_EQ(record.lengthBeforeTarget, 0xFFFFFu);
    // The null pointer still takes its full 8 bytes.
    EXPECT_EQ(writer.GetCursor(), 8u);
    writer.Deduplicate(record, 8);
    EXPECT_EQ(buffer.size(), 16u);
}

TEST(OffsetBlobWriterTest, WidePointerPlatforms)
{
    const struct
    {
        int32_t platform;
        bool wide;
    } cases[] = {{-2, true}, {19, true}, {24, true}, {25, true}, {9, false}, {13, false}, {0, false}};
    for (const auto& c : cases)
    {
        dynamic_array<char> buffer(kMemTempAlloc);
        EXPECT_EQ(OffsetBlobWriter(buffer, 0, c.platform).UsesWidePointers(), c.wide) << c.platform;
    }
}

TEST(OffsetBlobWriterTest, IdenticalBlocksAreFoldedWhenAsked)
{
    for (bool deduplicate : {false, true})
    {
        dynamic_array<char> buffer(kMemTempAlloc);
        OffsetBlobWriter writer(buffer, 0, 9);
        writer.SetDeduplicate(deduplicate);
        writer.Push(8, nullptr, 16);
        WriteTriple(writer, 1, 2, 3);
        // The root's two 4-byte pointers and the first triple: 8 + 12 = 20 bytes.
        const size_t afterFirst = buffer.size();
        WriteTriple(writer, 1, 2, 3);
        writer.Pop();
        if (deduplicate)
        {
            EXPECT_EQ(buffer.size(), afterFirst);
            // Both pointers reach the one copy at 8.
            EXPECT_EQ(0 + At<int32_t>(buffer, 0), 8);
            EXPECT_EQ(4 + At<int32_t>(buffer, 4), 8);
        }
        else
        {
            EXPECT_EQ(buffer.size(), afterFirst + 12);
            // The pointer at 4 stores 16, which leads to the second triple at 20.
            EXPECT_EQ(4 + At<int32_t>(buffer, 4), 20);
        }
    }

    // A different block stays.
    dynamic_array<char> buffer(kMemTempAlloc);
    OffsetBlobWriter writer(buffer, 0, 9);
    writer.SetDeduplicate(true);
    writer.Push(8, nullptr, 16);
    WriteTriple(writer, 1, 2, 3);
    WriteTriple(writer, 1, 2, 4);
    // 8 + 12 + 12: one differing int is enough to keep the second block.
    EXPECT_EQ(buffer.size(), 32u);
}

TEST(OffsetBlobWriterTest, SwappingReversesMultiByteValuesOnly)
{
    dynamic_array<char> buffer(kMemTempAlloc);
    OffsetBlobWriter writer(buffer, kTransferSwapByteOrder, 9);
    writer.Push(8, nullptr, 4);
    writer.Write(int32_t(1));
    writer.Write(uint8_t(0x7F));
    // The argument works as a mask, the alignment less one: the cursor goes from 5 to (5 + 3) & ~3
    // = 8.
    writer.AlignCursor(3);
    EXPECT_EQ(writer.GetCursor(), 8u);
    const unsigned char expected[5] = {0, 0, 0, 1, 0x7F};
    EXPECT_EQ(std::memcmp(buffer.data(), expected, 5), 0);
}
