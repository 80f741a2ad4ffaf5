#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/FileAdapter.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/MemoryFile.h"

namespace
{
std::vector<uint8_t> AdapterPattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    return bytes;
}

// An IFile that reports its Close and its destruction.
class ProbeFile : public IFile
{
public:
    ProbeFile(bool closeResult, int* closes, int* destroyed)
        : m_CloseResult(closeResult), m_Closes(closes), m_Destroyed(destroyed)
    {
    }
    ~ProbeFile() override { ++*m_Destroyed; }
    bool IsOpen() override { return true; }
    bool Close() override
    {
        ++*m_Closes;
        return m_CloseResult;
    }
    bool ReadAt(uint64_t, uint64_t, void*, uint64_t* bytesRead) override
    {
        *bytesRead = 0;
        return true;
    }
    bool Read(uint64_t, void*, uint64_t* bytesRead) override
    {
        *bytesRead = 0;
        return true;
    }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t, FileSeekOrigin) override { return true; }
    uint64_t Position() override { return 0; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return 42; }

private:
    bool m_CloseResult;
    int* m_Closes;
    int* m_Destroyed;
};
} // namespace

// Over an owned buffer the close frees the buffer with the data (a leak or a double free
// shows under AddressSanitizer); over the caller's buffer nothing is copied and the
// buffer outlives the entry.
TEST(MemoryFileEntry, ReadsAndSeeksOverABufferWithAndWithoutOwnership)
{
    const std::vector<uint8_t> expected = AdapterPattern(300);
    for (bool owned : {true, false})
    {
        SCOPED_TRACE(owned ? "owned buffer" : "caller's buffer");
        std::vector<uint8_t> callerBuffer = expected;
        void* buffer = callerBuffer.data();
        if (owned)
        {
            buffer = TALVO_MALLOC(kMemFile, expected.size());
            std::memcpy(buffer, expected.data(), expected.size());
        }

        FileEntry entry = CreateMemoryFileEntry(kMemFile, kFileReadWrite, buffer, expected.size(), owned);
        EXPECT_STREQ(entry.GetPath(), "");
        EXPECT_EQ(entry.GetLength(), 300u);

        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(entry, kFileReadWrite));
        EXPECT_EQ(accessor.Size(), 300u);

        uint8_t read[64] = {};
        uint64_t count = 0;
        ASSERT_TRUE(accessor.ReadAt(100, 50, read, &count));
        EXPECT_EQ(count, 50u);
        EXPECT_EQ(std::memcmp(read, expected.data() + 100, 50), 0);
        EXPECT_EQ(accessor.Position(), 150u);

        ASSERT_TRUE(accessor.Seek(-10, kSeekEnd));
        EXPECT_EQ(accessor.Position(), 290u);
        ASSERT_TRUE(accessor.Read(20, read, &count));
        EXPECT_EQ(count, 10u) << "reads stop at the end of the buffer";
        EXPECT_EQ(std::memcmp(read, expected.data() + 290, 10), 0);
        EXPECT_FALSE(accessor.Seek(301, kSeekBegin));
        ASSERT_TRUE(accessor.Seek(0, kSeekBegin));
        ASSERT_TRUE(accessor.Read(8, read, &count));
        EXPECT_EQ(count, 8u);
        EXPECT_EQ(std::memcmp(read, expected.data(), 8), 0);

        // The data is the buffer itself: a write lands in it.
        const uint8_t mark[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        ASSERT_TRUE(accessor.WriteAt(0, sizeof(mark), mark, &count));
        EXPECT_EQ(count, sizeof(mark));
        if (!owned)
        {
            EXPECT_EQ(callerBuffer[0], 0xEE);
        }

        EXPECT_TRUE(accessor.Close());
        EXPECT_EQ(accessor.GetEntry().GetAccessorHandler(), nullptr);
        EXPECT_EQ(accessor.GetEntry().GetOpenFile(), nullptr);
        if (!owned)
        {
            EXPECT_EQ(callerBuffer[299], expected[299]) << "the caller's buffer is untouched by the close";
        }
    }
}

TEST(MemoryFileEntry, ReadOnlyEntryRefusesWrites)
{
    std::vector<uint8_t> bytes = AdapterPattern(16);
    FileEntry entry = CreateMemoryFileEntry(kMemFile, kFileRead, bytes.data(), bytes.size(), false);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFileRead));
    uint64_t count = 0;
    const uint8_t byte = 1;
    EXPECT_FALSE(accessor.Write(1, &byte, &count));
    EXPECT_FALSE(accessor.SetLength(4));
    EXPECT_EQ(bytes[0], AdapterPattern(16)[0]);
    EXPECT_TRUE(accessor.Close());
}

TEST(FileAdapter, CloseResultAndOwnership)
{
    struct Case
    {
        bool owns;
        bool fileCloseResult;
        bool expectedResult;
        int expectedCloses;
        int expectedDestroyed;
    };
    const Case cases[] = {
        // An owned file is closed and freed; the close answers the file's result.
        {true, true, true, 1, 1},
        {true, false, false, 1, 1},
        // A file the adapter does not own is left alone; the close answers true.
        {false, false, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "owns " << c.owns << ", file close " << c.fileCloseResult);
        int closes = 0;
        int destroyed = 0;
        ProbeFile* file = TALVO_NEW(ProbeFile, kMemFile)(c.fileCloseResult, &closes, &destroyed);
        FileEntry entry = CreateFileEntryForFile(kMemFile, file, c.owns);
        ASSERT_NE(entry.GetAccessorHandler(), nullptr);
        EXPECT_EQ(entry.GetLength(), 42u) << "the length is known before opening";
        {
            FileAccessor accessor;
            ASSERT_TRUE(accessor.Open(entry, kFileRead));
            EXPECT_EQ(accessor.GetEntry().GetOpenFile(), file);
            EXPECT_EQ(accessor.Close(), c.expectedResult);
            EXPECT_EQ(accessor.GetEntry().GetAccessorHandler(), nullptr);
        } // the accessor's destructor must not close again
        EXPECT_EQ(closes, c.expectedCloses);
        EXPECT_EQ(destroyed, c.expectedDestroyed);
        if (!c.owns)
            TALVO_DELETE(file, kMemFile);
    }
}

// One accessor at a time: a second open while the first is open is refused and leaves
// the adapter to the first, whose close frees it; the refused accessor going away
// afterwards touches nothing (AddressSanitizer would report a use after free).
TEST(FileAdapter, SecondOpenIsRefusedAndSafe)
{
    int closes = 0;
    int destroyed = 0;
    ProbeFile* file = TALVO_NEW(ProbeFile, kMemFile)(true, &closes, &destroyed);
    FileEntry entry = CreateFileEntryForFile(kMemFile, file, true);
    {
        FileAccessor second;
        {
            FileAccessor first;
            ASSERT_TRUE(first.Open(entry, kFileRead));
            EXPECT_FALSE(second.Open(entry, kFileRead));
            EXPECT_EQ(second.GetEntry().GetAccessorHandler(), nullptr);
            uint64_t count = 1;
            uint8_t byte = 0;
            EXPECT_FALSE(second.Read(1, &byte, &count));
            EXPECT_TRUE(first.Read(1, &byte, &count));
        } // first closes in its destructor
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(closes, 1);
}

TEST(FileAdapter, NullFileGivesAnEntryThatDoesNotOpen)
{
    FileEntry entry = CreateFileEntryForFile(kMemFile, nullptr, true);
    EXPECT_EQ(entry.GetAccessorHandler(), nullptr);
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(entry, kFileRead));
}
