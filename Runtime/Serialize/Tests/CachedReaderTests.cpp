/*
 * Tests the cursors CachedReader and CachedWriter over blocks held in memory. A reader test fills
 * a patterned buffer, opens a range of it with InitRead, moves and reads, then closes with End.
 * CountingCache stands between cursor and memory, so a test can check how the bytes were fetched
 * as well as their values. The writer tests fill a BlockMemoryCacheWriter, complete it, and only
 * then inspect its blocks or copy them out.
 */
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

#include <numeric>

namespace serialize_test
{
namespace
{
// Memory blocks that count what the cursor asks of them.
class CountingCache : public MemoryCacheReader
{
public:
    CountingCache(const void* data, uint64_t size, uint64_t blockSize) : MemoryCacheReader(data, size, blockSize) {}
    // Notes the request before forwarding it, so directReads lists position and size in the order
    // the cursor asked.
    void ReadDirect(void* destination, uint64_t position, uint64_t size) override
    {
        directReads.emplace_back(position, size);
        MemoryCacheReader::ReadDirect(destination, position, size);
    }
    void LockBlock(int32_t index, char*& begin, char*& end) override
    {
        lastLocked = index;
        ++locked;
        MemoryCacheReader::LockBlock(index, begin, end);
    }
    // Counts without forwarding to the base class, unlike the two overrides above.
    void UnlockBlock(int32_t index) override { ++unlocked; }

    std::vector<std::pair<uint64_t, uint64_t>> directReads;
    // Block 0 is a valid index, so -1 stands for no lock yet.
    int32_t lastLocked = -1;
    int locked = 0;
    int unlocked = 0;
};

// Byte i is i * 7 + 1 modulo 256. Since 7 is odd, the values repeat only after 256 bytes, so data
// taken from a slightly wrong position cannot match by accident.
Bytes Sequence(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}
} // namespace

TEST(CachedReaderTest, ReadsAcrossABlockBoundary)
{
    const Bytes bytes = Sequence(64);
    CountingCache cache(bytes.data(), bytes.size(), 16);
    CachedReader reader;
    reader.InitRead(cache, 0, bytes.size());
    // With 16-byte blocks, bytes 14 and 15 come from block 0 and bytes 16 and 17 from block 1.
    reader.SetPosition(14);
    uint8_t out[4];
    reader.Read(out, 4);
    EXPECT_TRUE(std::equal(out, out + 4, bytes.begin() + 14));
    EXPECT_EQ(cache.lastLocked, 1);
    EXPECT_EQ(reader.GetPosition(), 18u);
    EXPECT_EQ(reader.End(), 18u);
    // Compared after End, since the cursor may hold its current block until then.
    EXPECT_EQ(cache.locked, cache.unlocked);
}

TEST(CachedReaderTest, WholeBlocksGoStraightToTheDestination)
{
    const Bytes bytes = Sequence(100);
    CountingCache cache(bytes.data(), bytes.size(), 16);
    CachedReader reader;
    reader.InitRead(cache, 0, bytes.size());
    // Position 16 is a block start and 48 bytes are exactly blocks 1 to 3, so the cursor has no
    // partial block to copy and makes one direct request for all three.
    reader.SetPosition(16);
    Bytes out(48);
    reader.Read(out.data(), out.size());
    ASSERT_EQ(cache.directReads.size(), 1u);
    EXPECT_EQ(cache.directReads[0], std::make_pair(uint64_t(16), uint64_t(48)));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 16));

    // Head, whole blocks and tail.
    reader.SetPosition(5);
    // From position 5 this takes 11 bytes up to the block edge at 16, 48 bytes of whole blocks,
    // and 11 bytes from 64 to 74.
    Bytes mixed(70);
    reader.Read(mixed.data(), mixed.size());
    EXPECT_TRUE(std::equal(mixed.begin(), mixed.end(), bytes.begin() + 5));
    EXPECT_EQ(reader.GetPosition(), 75u);
    EXPECT_FALSE(reader.IsOutOfRange());
    reader.End();
}

TEST(CachedReaderTest, ReadingPastTheRangeLogsOnceAndYieldsZeros)
{
    const Bytes bytes = Sequence(64);
    // The range is the middle of the stream: neighbours must never show through.
    for (uint64_t blockSize : {8u, 16u, 64u})
    {
        SCOPED_TRACE(blockSize);
        MemoryCacheReader cache(bytes.data(), bytes.size(), blockSize);
        CachedReader reader;
        // The range covers bytes 20 to 39. Its end falls on a block edge with 8-byte blocks and
        // inside a block with 16 and 64, so the limit cannot come from the block size alone.
        reader.InitRead(cache, 20, 20);
        LogCapture log;
        uint8_t inside[20];
        reader.Read(inside, sizeof(inside));
        EXPECT_TRUE(std::equal(inside, inside + 20, bytes.begin() + 20));
        EXPECT_TRUE(log.Messages().empty());
        uint8_t past = 0xCC;
        reader.Read(&past, 1);
        // The stream does have a byte 40, with the value 25. Getting 0 shows that the range hides
        // it, and that the 0xCC filler was overwritten.
        EXPECT_EQ(past, 0);
        uint32_t later = 0xCCCCCCCC;
        reader.Read(&later, 4);
        EXPECT_EQ(later, 0u);
        // Two reads have failed by now, yet only the first one reports.
        ExpectOneCorruptionReport(log);
        EXPECT_TRUE(reader.IsOutOfRange());
        // The failed reads leave the position at the range end, 20 + 20, and do not count the five
        // bytes asked for.
        EXPECT_EQ(reader.End(), 40u);
    }
    // Before the range start.
    MemoryCacheReader cache(bytes.data(), bytes.size(), 16);
    CachedReader reader;
    reader.InitRead(cache, 20, 20);
    LogCapture log;
    uint32_t value = 0xCCCCCCCC;
    // Position 10 exists in the stream but lies before the range start at 20, so it is refused
    // like a read past the end.
    reader.ReadAt(value, 10);
    EXPECT_EQ(value, 0u);
    ExpectOneCorruptionReport(log);
    reader.End();
}

TEST(CachedReaderTest, SkipAlignAndReadAt)
{
    const Bytes bytes = Sequence(64);
    MemoryCacheReader cache(bytes.data(), bytes.size(), 8);
    CachedReader reader;
    reader.InitRead(cache, 0, bytes.size());
    reader.Skip(5);
    reader.Align4();
    EXPECT_EQ(reader.GetPosition(), 8u);
    // 8 + 13 = 21 carries the cursor over a whole 8-byte block. Aligning then gives 24, and
    // aligning again must not move it.
    reader.Skip(13);
    EXPECT_EQ(reader.GetPosition(), 21u);
    reader.Align4();
    EXPECT_EQ(reader.GetPosition(), 24u);
    reader.Align4();
    EXPECT_EQ(reader.GetPosition(), 24u);
    uint16_t value = 0;
    // The two bytes at 7 and 8 lie in different blocks. ReadAt also moves the cursor, which ends
    // behind the value at 9.
    reader.ReadAt(value, 7);
    EXPECT_EQ(value, bytes[7] | (bytes[8] << 8));
    EXPECT_EQ(reader.GetPosition(), 9u);
    reader.ReadAt(value, 40);
    EXPECT_EQ(value, bytes[40] | (bytes[41] << 8));
    EXPECT_FALSE(reader.IsOutOfRange());
    reader.End();
}

TEST(CacheTest, MemoryBlocksAndTheBlockWriter)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    CachedWriter cursor;
    cursor.InitWrite(writer);
    const Bytes bytes = Sequence(300);
    // Writes of every size, including ones that end exactly on a block boundary.
    size_t at = 0;
    // 1 + 254 + 1 fills the first 256-byte block exactly. The remaining 40 + 4 bytes leave 44 in
    // the second, 300 in total.
    for (size_t size : {1u, 254u, 1u, 40u, 4u})
    {
        cursor.Write(bytes.data() + at, size);
        at += size;
        if (at == 256)
        {
            // Filling a block to its last byte moves on to the next one.
            EXPECT_EQ(writer.GetBlockCount(), 2u);
        }
    }
    EXPECT_EQ(cursor.GetPosition(), 300u);
    EXPECT_TRUE(cursor.CompleteWriting());
    EXPECT_EQ(writer.GetFileSize(), 300u);
    EXPECT_EQ(writer.GetBlockCount(), 2u);
    // Checked after CompleteWriting, when the cursor must have given back the block it was
    // writing.
    EXPECT_EQ(writer.GetLockCount(), 0);
    EXPECT_EQ(writer.GetPathName(), "MemoryStream");

    MemoryCacherReadBlocks blocks(writer.GetBlocks(), writer.GetFileSize(), BlockMemoryCacheWriter::kBlockSize);
    char* begin = nullptr;
    char* end = nullptr;
    // The last block is cut to the file size: 300 - 256 = 44.
    blocks.LockBlock(1, begin, end);
    EXPECT_EQ(end - begin, 44);
    // Block 2 would start beyond the 300 bytes, which yields an empty range instead of a failure.
    blocks.LockBlock(2, begin, end);
    EXPECT_EQ(begin, end);
    EXPECT_EQ(blocks.GetPathName(), "none");
    EXPECT_EQ(blocks.GetAddressOfMemory(), writer.GetBlocks()[0]);
    Bytes out(300);
    blocks.ReadDirect(out.data(), 0, 300);
    EXPECT_EQ(out, bytes);

    LogCapture log;
    EXPECT_EQ(writer.GetAddressOfMemory(), nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "GetAddressOfMemory called on CacheWriterBase which does not support it");
}

TEST(CacheTest, WriterAlignsWithZeros)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    CachedWriter cursor;
    cursor.InitWrite(writer);
    // Each round writes one byte and three of padding, so 100 rounds make 400 bytes and run past
    // the first 256-byte block.
    for (int i = 0; i < 100; ++i)
    {
        const uint8_t value = 0xFF;
        cursor.Write(&value, 1);
        cursor.Align4();
        EXPECT_EQ(cursor.GetPosition(), 4u * (i + 1));
    }
    cursor.CompleteWriting();
    dynamic_array<uint8_t> out(kMemTempAlloc);
    writer.CopyTo(out);
    ASSERT_EQ(out.size(), 400u);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i % 4 == 0 ? 0xFF : 0) << i;
}
} // namespace serialize_test
