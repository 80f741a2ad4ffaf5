/*
 * Checks MemoryFile, which adds a mode, a position and an open state, and the data objects that
 * hold its bytes. Those come as a list of blocks, a single buffer that may belong to the caller,
 * and a ring that one thread fills while another drains it. Data objects are counted by reference:
 * a test holds one reference from creation and gives it back with Release, while a MemoryFile
 * holds its own for as long as it lives. Most checks write a known byte pattern, change size or
 * position, then compare what is read back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/MemoryFile.h"

namespace
{
// Bytes repeat neither per block nor between seeds. The term i * 7 alone wraps every 256 bytes, so
// i / 251 shifts it: with seed 3, byte 0 is 3 and byte 256 is 3 + 1792 + 1 = 1796, which is 4 in
// eight bits. Blocks swapped or read twice therefore show up in a comparison.
std::vector<uint8_t> SeededPattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// Owns a reference of data made for a test and the files over it.
template <class Data, class... Args>
Data* MakeData(Args... args)
{
    // The label is passed twice, once for the allocation and once as the constructor's first
    // argument. The caller ends up with one reference and must release it with the same label.
    return TALVO_NEW(Data, kMemFile)(kMemFile, args...);
}
} // namespace

TEST(MemoryFile, ModesLimitWhatAFileMayDo)
{
    struct Case
    {
        FilePermission mode;
        bool canRead;
        bool canWrite;
    };
    const Case cases[] = {
        {kFileRead, true, false},
        {kFileWrite, false, true},
        {kFileReadWrite, true, true},
        {kFileAppend, false, true},
    };
    for (const Case& c : cases)
    {
        // Without a data object the file still opens and, if the mode allows, can be written.
        MemoryFile file(kMemFile, nullptr, c.mode);
        ASSERT_TRUE(file.IsOpen());
        uint8_t byte = 1;
        uint64_t count = 0;
        EXPECT_EQ(file.WriteAt(0, 1, &byte, &count), c.canWrite) << c.mode;
        // The kFileRead row reads from an empty file, as its write was refused. The read still
        // succeeds, so the result reflects the mode and not the number of bytes.
        EXPECT_EQ(file.ReadAt(0, 1, &byte, &count), c.canRead) << c.mode;
        EXPECT_EQ(file.SetLength(5), c.canWrite) << c.mode;
    }

    // After Close even a kFileReadWrite file refuses to read or seek, and its size is reported as
    // 0.
    MemoryFile closed(kMemFile, nullptr, kFileReadWrite);
    EXPECT_TRUE(closed.Close());
    EXPECT_FALSE(closed.IsOpen());
    uint8_t byte = 0;
    uint64_t count = 0;
    EXPECT_FALSE(closed.ReadAt(0, 1, &byte, &count));
    EXPECT_FALSE(closed.Seek(0, kSeekBegin));
    EXPECT_EQ(closed.Size(), 0u);
}

TEST(MemoryFile, SeekUsesTheSignOfLocalFiles)
{
    MemoryFile file(kMemFile, nullptr, kFileReadWrite);
    const std::vector<uint8_t> bytes = SeededPattern(100, 3);
    uint64_t count = 0;
    ASSERT_TRUE(file.Write(bytes.size(), bytes.data(), &count));
    EXPECT_EQ(file.Position(), 100u);

    struct Case
    {
        int64_t offset;
        FileSeekOrigin origin;
        bool ok;
        uint64_t position;
    };
    // Rows run in order on one file of 100 bytes, so each starts from the position the row before
    // it left, and a refused seek must leave that unchanged. For example, -10 from the end gives
    // 90, then +10 from the end would be 110 and stays at 90. The INT64 rows make sure that
    // extreme offsets are refused and do not wrap into range. In the last row origin 0 acts as the
    // beginning: from 45, a relative seek would have given 52.
    const Case cases[] = {
        {0, kSeekEnd, true, 100},   {-10, kSeekEnd, true, 90},   {10, kSeekEnd, false, 90},
        {-100, kSeekEnd, true, 0},  {-101, kSeekEnd, false, 0},  {40, kSeekBegin, true, 40},
        {5, kSeekCurrent, true, 45}, {-50, kSeekCurrent, false, 45}, {101, kSeekBegin, false, 45},
        {INT64_MIN, kSeekEnd, false, 45}, {INT64_MAX, kSeekCurrent, false, 45},
        {7, static_cast<FileSeekOrigin>(0), true, 7},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.ok) << c.offset << " " << c.origin;
        EXPECT_EQ(file.Position(), c.position) << c.offset << " " << c.origin;
    }
    uint8_t byte = 0;
    ASSERT_TRUE(file.Seek(-10, kSeekEnd));
    ASSERT_TRUE(file.Read(1, &byte, &count));
    EXPECT_EQ(byte, bytes[90]);
}

TEST(MemoryFile, ReadsStopAtTheEnd)
{
    MemoryFile file(kMemFile, nullptr, kFileReadWrite);
    const std::vector<uint8_t> bytes = SeededPattern(10, 1);
    uint64_t count = 0;
    ASSERT_TRUE(file.Write(bytes.size(), bytes.data(), &count));
    uint8_t buffer[32];
    // A value no read here could produce, so the 0 below must have been stored by ReadAt. Reading
    // exactly at the end is a success with no bytes.
    count = 99;
    EXPECT_TRUE(file.ReadAt(10, 5, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(file.ReadAt(6, 32, buffer, &count));
    EXPECT_EQ(count, 4u);
    // ReadAt leaves the position alone; it is still where the 10-byte write put it.
    EXPECT_EQ(file.Position(), 10u);
    EXPECT_EQ(0, memcmp(buffer, bytes.data() + 6, 4));
}

TEST(MemoryFileData, MultiBlocksAllocatesOnlyTheBlocksWritten)
{
    MultiBlocksMemoryFileData* data = MakeData<MultiBlocksMemoryFileData>(uint64_t(8192));
    const std::vector<uint8_t> bytes = SeededPattern(10000, 9);
    EXPECT_EQ(data->Write(0, bytes.size(), bytes.data()), 10000u);
    // 10000 bytes need two blocks of 8192.
    EXPECT_EQ(data->GetAllocatedBlockCount(), 2u);
    data->SetSize(10000);
    EXPECT_EQ(data->GetAllocatedBlockCount(), 2u);
    std::vector<uint8_t> back(10000);
    EXPECT_EQ(data->Read(0, back.size(), back.data()), 10000u);
    EXPECT_EQ(back, bytes);

    data->SetSize(0);
    EXPECT_EQ(data->GetAllocatedBlockCount(), 0u);
    EXPECT_EQ(data->GetSize(), 0u);

    const uint8_t one = 0xAB;
    // Offset 20000 falls in the third block (20000 / 8192 = 2), and that is the only one
    // allocated. The size still becomes 20001.
    EXPECT_EQ(data->Write(20000, 1, &one), 1u);
    EXPECT_EQ(data->GetAllocatedBlockCount(), 1u);
    EXPECT_EQ(data->GetSize(), 20001u);
    // Filled with 0xFF so that the zeros checked below must come from Read, which has to write
    // them for blocks that were never allocated.
    std::vector<uint8_t> sparse(20001, 0xFF);
    EXPECT_EQ(data->Read(0, sparse.size(), sparse.data()), 20001u);
    for (size_t i = 0; i < 20000; ++i)
        ASSERT_EQ(sparse[i], 0) << i;
    EXPECT_EQ(sparse[20000], 0xAB);
    data->Release(kMemFile);
}

// Bytes cut off by shrinking must read as zero once the size grows past them again. Both kinds of
// growth are covered: bytes 30 to 149 return through SetSize, bytes 150 to 179 through the gap
// before the write at 180. With 64-byte blocks, bytes 30 to 63 share a block with kept data, so
// dropping whole blocks would not be enough.
TEST(MemoryFileData, ShrinkThenRegrowNeverShowsOldBytes)
{
    MultiBlocksMemoryFileData* multi = MakeData<MultiBlocksMemoryFileData>(uint64_t(64));
    SingleBlockMemoryFileData* single = MakeData<SingleBlockMemoryFileData>(nullptr, uint64_t(0), true);
    MemoryFileData* kinds[] = {multi, single};
    const std::vector<uint8_t> bytes = SeededPattern(200, 77);
    for (MemoryFileData* data : kinds)
    {
        ASSERT_EQ(data->Write(0, bytes.size(), bytes.data()), 200u);
        data->SetSize(30);
        data->SetSize(150); // regrow by size change
        const uint8_t tail = 1;
        data->Write(180, 1, &tail); // and by a write past the end
        std::vector<uint8_t> back(181, 0xEE);
        ASSERT_EQ(data->Read(0, back.size(), back.data()), 181u);
        EXPECT_EQ(0, memcmp(back.data(), bytes.data(), 30));
        for (size_t i = 30; i < 180; ++i)
            ASSERT_EQ(back[i], 0) << i;
        EXPECT_EQ(back[180], 1);
        data->Release(kMemFile);
    }
}

TEST(MemoryFileData, MultiBlocksLockDataGivesTheWholeContents)
{
    MultiBlocksMemoryFileData* data = MakeData<MultiBlocksMemoryFileData>(uint64_t(100));
    // Starts out non-null so that the null seen below must have been stored by LockData. Locking
    // empty data succeeds with a null view.
    void* view = reinterpret_cast<void*>(1);
    ASSERT_TRUE(data->LockData(&view));
    EXPECT_EQ(view, nullptr);
    data->UnlockData(view);

    const std::vector<uint8_t> bytes = SeededPattern(250, 5);
    data->Write(0, 50, bytes.data());
    ASSERT_TRUE(data->LockData(&view));
    EXPECT_EQ(0, memcmp(view, bytes.data(), 50));
    data->UnlockData(view);

    // The contents now span three blocks of 100, yet the view must be one continuous range. The
    // earlier view was unlocked before this write.
    data->Write(50, 200, bytes.data() + 50);
    ASSERT_TRUE(data->LockData(&view));
    EXPECT_EQ(0, memcmp(view, bytes.data(), 250));
    data->UnlockData(view);
    data->Release(kMemFile);
}

TEST(MemoryFileData, SingleBlockOverACallersBufferIsCutAtItsEnd)
{
    std::vector<uint8_t> buffer = SeededPattern(100, 0);
    // The last argument says whether the data owns the buffer. Here it does not, so writes go
    // straight into the vector and cannot extend it.
    SingleBlockMemoryFileData* data = MakeData<SingleBlockMemoryFileData>(static_cast<void*>(buffer.data()),
                                                                          uint64_t(100), false);
    const std::vector<uint8_t> bytes = SeededPattern(20, 200);
    // Only bytes 90 to 99 fit, so 10 of the 20 are written and the count reports the cut.
    EXPECT_EQ(data->Write(90, 20, bytes.data()), 10u);
    EXPECT_EQ(0, memcmp(buffer.data() + 90, bytes.data(), 10));
    EXPECT_EQ(data->Write(100, 20, bytes.data()), 0u);
    EXPECT_EQ(data->Write(10, 0, bytes.data()), 0u);
    EXPECT_EQ(data->GetSize(), 100u);

    void* view = nullptr;
    ASSERT_TRUE(data->LockData(&view));
    EXPECT_EQ(view, buffer.data());
    data->UnlockData(view);

    // Growing moves the contents into owned storage; the caller's buffer is left alone.
    data->SetSize(300);
    const uint8_t marker = 0x42;
    EXPECT_EQ(data->Write(250, 1, &marker), 1u);
    std::vector<uint8_t> back(300);
    EXPECT_EQ(data->Read(0, 300, back.data()), 300u);
    EXPECT_EQ(0, memcmp(back.data(), buffer.data(), 100));
    EXPECT_EQ(back[250], 0x42);
    data->Release(kMemFile);
}

TEST(MemoryFileData, SingleBlockTakesOwnershipOfAHandedBuffer)
{
    // Passed on with ownership, so the test never frees it. An owned buffer may also grow on
    // write, unlike a borrowed one: 40 bytes at offset 10 take the size from 16 to 50.
    uint8_t* owned = static_cast<uint8_t*>(TALVO_MALLOC(kMemFile, 16));
    memset(owned, 7, 16);
    SingleBlockMemoryFileData* data = MakeData<SingleBlockMemoryFileData>(static_cast<void*>(owned), uint64_t(16), true);
    MemoryFile file(kMemFile, data, kFileReadWrite);
    // Must come after the file is constructed, when the file holds its own reference; released
    // earlier, the data would be gone before the file could use it.
    data->Release(kMemFile); // the file keeps it alive
    const std::vector<uint8_t> bytes = SeededPattern(40, 1);
    uint64_t count = 0;
    ASSERT_TRUE(file.WriteAt(10, bytes.size(), bytes.data(), &count));
    EXPECT_EQ(count, 40u);
    EXPECT_EQ(file.Size(), 50u);
    uint8_t back[50];
    ASSERT_TRUE(file.ReadAt(0, 50, back, &count));
    EXPECT_EQ(back[0], 7);
    EXPECT_EQ(0, memcmp(back + 10, bytes.data(), 40));
}

TEST(MemoryFileData, RingBufferReadsWhatIsAvailableAndConsumesWholeBlocks)
{
    RingBufferMemoryFileData* ring = MakeData<RingBufferMemoryFileData>(uint64_t(16));
    uint8_t buffer[64];
    EXPECT_EQ(ring->Read(0, 10, buffer), 0u);

    const std::vector<uint8_t> bytes = SeededPattern(40, 11);
    // Blocking is off, so 40 bytes go in at once although nothing is consumed and a block holds
    // 16.
    EXPECT_EQ(ring->Write(0, 40, bytes.data()), 40u);
    EXPECT_EQ(ring->GetSize(), 40u);
    EXPECT_EQ(ring->Read(30, 64, buffer), 10u);
    EXPECT_EQ(0, memcmp(buffer, bytes.data() + 30, 10));

    // Positions are absolute in the stream. Consuming up to 20 passes 20 / 16 = 1 whole block, so
    // the base moves to 16 and reads below it return nothing. The size stays 40, as it counts what
    // was written and not what is still held.
    ring->Consume(20); // only the first block has been passed
    EXPECT_EQ(ring->GetBasePosition(), 16u);
    EXPECT_EQ(ring->Read(10, 4, buffer), 0u);
    EXPECT_EQ(ring->Read(16, 24, buffer), 24u);
    EXPECT_EQ(0, memcmp(buffer, bytes.data() + 16, 24));
    EXPECT_EQ(ring->GetSize(), 40u);

    void* view = nullptr;
    EXPECT_FALSE(ring->LockData(&view));
    ring->Release(kMemFile);
}

TEST(MemoryFileData, RingBufferCarriesAStreamBetweenTwoThreads)
{
    constexpr uint64_t kBlock = 256;
    constexpr size_t kTotal = 64 * 1024;
    RingBufferMemoryFileData* ring = MakeData<RingBufferMemoryFileData>(kBlock);
    // Set before the writer starts, so that it can be made to wait for the reader.
    ring->SetBlocking(true);
    const std::vector<uint8_t> bytes = SeededPattern(kTotal, 29);

    std::thread writer([&] {
        size_t written = 0;
        while (written < kTotal)
        {
            // Neither 100 nor the reader's 300 divides into blocks of 256, so transfers cross
            // block edges at shifting offsets. The third piece, for instance, covers 200 to 299.
            const size_t piece = std::min<size_t>(100, kTotal - written);
            written += ring->Write(written, piece, bytes.data() + written);
        }
    });

    std::vector<uint8_t> received;
    received.reserve(kTotal);
    uint8_t buffer[300];
    uint64_t position = 0;
    while (position < kTotal)
    {
        const uint64_t got = ring->Read(position, sizeof(buffer), buffer);
        received.insert(received.end(), buffer, buffer + got);
        position += got;
        // Frees the blocks already read. Without it a blocked writer would have nothing to wake
        // it, and this loop would never reach kTotal.
        ring->Consume(position);
        // The reader can get ahead of the writer; a read then returns 0 and the loop tries again.
        if (got == 0)
            std::this_thread::yield();
    }
    writer.join();
    ring->SetBlocking(false);
    EXPECT_EQ(received, bytes);
    ring->Release(kMemFile);
}

TEST(MemoryFileData, BlockedRingWriterContinuesWhenBlockingEnds)
{
    RingBufferMemoryFileData* ring = MakeData<RingBufferMemoryFileData>(uint64_t(16));
    ring->SetBlocking(true);
    const std::vector<uint8_t> bytes = SeededPattern(16 * 12, 2);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        ring->Write(0, bytes.size(), bytes.data());
        done = true;
    });
    // Nobody reads: only leaving the blocking mode lets the writer finish.
    ring->SetBlocking(false);
    writer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(ring->GetSize(), bytes.size());
    ring->Release(kMemFile);
}

TEST(MemoryFile, SharesDataByReference)
{
    MultiBlocksMemoryFileData* data = MakeData<MultiBlocksMemoryFileData>(uint64_t(8192));
    {
        MemoryFile writer(kMemFile, data, kFileWrite);
        MemoryFile reader(kMemFile, data, kFileRead);
        // One reference for the test and one for each file. When the scope ends the files drop
        // theirs, leaving 1.
        EXPECT_EQ(data->GetRefCount(), 3);
        uint64_t count = 0;
        const char text[] = "shared";
        ASSERT_TRUE(writer.Write(6, text, &count));
        char back[6];
        // Positions belong to the files and not to the data: the writer stands at 6 while the
        // reader still starts at 0.
        ASSERT_TRUE(reader.Read(6, back, &count));
        EXPECT_EQ(0, memcmp(back, text, 6));
    }
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Release(kMemFile);
}
