#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/FileCacherRead.h"

namespace serialize_test
{
namespace
{
class FileCacherReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/talvo-serialize-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        m_Path = pattern;
        CreateFileSystem();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        DestroyFileSystem();
        std::remove(m_Path.c_str());
    }
    Bytes WriteFile(size_t size)
    {
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(i * 13 + i / 256);
        FILE* file = std::fopen(m_Path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return bytes;
    }
    std::string m_Path;
};
} // namespace

TEST_F(FileCacherReadTest, BlocksReadAheadAndTheLastBlockIsShort)
{
    const Bytes bytes = WriteFile(10000);
    FileCacherRead cache(m_Path.c_str(), 7168);
    EXPECT_EQ(cache.GetFileSize(), 10000u);
    char* begin = nullptr;
    char* end = nullptr;
    cache.LockBlock(0, begin, end);
    ASSERT_EQ(end - begin, 7168);
    EXPECT_EQ(std::memcmp(begin, bytes.data(), 7168), 0);
    // Block 0 went to the last free slot; block 1 is already on its way into the other.
    EXPECT_EQ(cache.GetSlotBlock(1), 0);
    EXPECT_EQ(cache.GetSlotBlock(0), 1);
    cache.UnlockBlock(0);
    cache.LockBlock(1, begin, end);
    ASSERT_EQ(end - begin, 2832);
    EXPECT_EQ(std::memcmp(begin, bytes.data() + 7168, 2832), 0);
    // There is no block 2 to read ahead: block 0 stays where it was.
    EXPECT_EQ(cache.GetSlotBlock(1), 0);
    cache.UnlockBlock(1);
}

TEST_F(FileCacherReadTest, TransfersReadThroughTheFile)
{
    const Bytes bytes = WriteFile(50000);
    FileCacherRead cache(m_Path.c_str(), 1024);
    CachedReader reader;
    reader.InitRead(cache, 100, 40000);
    Bytes out(40000);
    // Small reads, a large read with whole blocks, and reads at positions.
    reader.Read(out.data(), 10);
    reader.Read(out.data() + 10, 30000);
    reader.Read(out.data() + 30010, 9990);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 100));
    uint32_t value = 0;
    reader.ReadAt(value, 1022);
    EXPECT_EQ(std::memcmp(&value, bytes.data() + 1022, 4), 0);
    EXPECT_FALSE(reader.IsOutOfRange());
    reader.End();

    // A range longer than the file.
    CachedReader past;
    past.InitRead(cache, 49990, 100);
    LogCapture log;
    uint8_t tail[20];
    past.Read(tail, sizeof(tail));
    EXPECT_TRUE(past.IsOutOfRange());
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(log.Messages()[0], "The file '" + m_Path +
                                     "' is corrupted! Remove it and launch talvo again!\n[Position out of bounds!]");
    past.End();
}

// A read nested in another (a script asset read while its component is produced) never
// takes the block the outer cursor still reads.
TEST_F(FileCacherReadTest, NestedReadsKeepTheBlocksTheOuterCursorsHold)
{
    const Bytes bytes = WriteFile(10 * 1024);
    FileCacherRead cache(m_Path.c_str(), 1024);
    char* outerBegin = nullptr;
    char* outerEnd = nullptr;
    cache.LockBlock(2, outerBegin, outerEnd);
    ASSERT_EQ(outerEnd - outerBegin, 1024);
    // Two more cursors, each on another block, then the outer's own block again.
    char* innerBegin = nullptr;
    char* innerEnd = nullptr;
    cache.LockBlock(7, innerBegin, innerEnd);
    ASSERT_EQ(innerEnd - innerBegin, 1024);
    char* deepBegin = nullptr;
    char* deepEnd = nullptr;
    cache.LockBlock(5, deepBegin, deepEnd);
    ASSERT_EQ(deepEnd - deepBegin, 1024);
    char* sameBegin = nullptr;
    char* sameEnd = nullptr;
    cache.LockBlock(2, sameBegin, sameEnd);
    EXPECT_EQ(sameBegin, outerBegin);
    EXPECT_EQ(std::memcmp(deepBegin, bytes.data() + 5 * 1024, 1024), 0);
    EXPECT_EQ(std::memcmp(innerBegin, bytes.data() + 7 * 1024, 1024), 0);
    EXPECT_EQ(std::memcmp(outerBegin, bytes.data() + 2 * 1024, 1024), 0);
    cache.UnlockBlock(2);
    cache.UnlockBlock(5);
    cache.UnlockBlock(7);
    // Still held once: the next block read does not land in it.
    char* nextBegin = nullptr;
    char* nextEnd = nullptr;
    cache.LockBlock(8, nextBegin, nextEnd);
    EXPECT_NE(nextBegin, outerBegin);
    EXPECT_EQ(std::memcmp(outerBegin, bytes.data() + 2 * 1024, 1024), 0);
    EXPECT_EQ(std::memcmp(nextBegin, bytes.data() + 8 * 1024, 1024), 0);
    cache.UnlockBlock(8);
    cache.UnlockBlock(2);
}

TEST_F(FileCacherReadTest, DirectReadsPastTheEndAreReported)
{
    const Bytes bytes = WriteFile(1000);
    FileCacherRead cache(m_Path.c_str(), 256);
    Bytes out(100, 0xCC);
    {
        LogCapture log;
        cache.ReadDirect(out.data(), 900, 100);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 900));
    }
    LogCapture log;
    cache.ReadDirect(out.data(), 950, 100);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "m_FileSize - position < size");
}
} // namespace serialize_test
