/*
 * Tests the archive converter end to end: each test writes a source archive with
 * ArchiveStorageWriter, feeds its bytes to a converter and checks the output file or the refusal.
 * The converter calls the Listener once it has made a reader, and the Listener answers by starting
 * the conversion. FeedData gives 0 for accepted input, 1 when inline processing needs more, and -1
 * after a failure. Tests run the converter on its own thread, inline, or both.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/Checksums.h"
#include "Runtime/Files/Archive/ArchiveStorageConverter.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"

using namespace FilesTest;

namespace
{
// The generator starts from a fixed state, so equal sizes give equal data and a test can compare
// against the vector it made. Of every 97 bytes the first 80 are letters from a to m and the other
// 17 are noise.
std::vector<uint8_t> SourceData(size_t size)
{
    std::vector<uint8_t> data(size);
    uint32_t state = 99;
    for (size_t i = 0; i < size; ++i)
    {
        // Mostly repetitive so LZ4 shrinks it, with some noise.
        state = state * 1664525u + 1013904223u;
        data[i] = (i % 97 < 80) ? uint8_t('a' + i % 13) : uint8_t(state >> 24);
    }
    return data;
}

std::string ReadBytes(const std::string& path)
{
    return ReadFile(path);
}

// Writes an archive of data with two nodes and returns its bytes.
std::string MakeSourceArchive(const std::string& path, const std::vector<uint8_t>& data, bool blocksInfoFirst,
                              CompressionType compression, uint32_t blockSize)
{
    // EXPECT is used throughout because gtest's ASSERT macros need a function that returns void. A
    // failed step is therefore recorded and the rest still runs.
    ArchiveStorageWriter writer;
    EXPECT_TRUE(writer.Open(path.c_str(), blocksInfoFirst, false));
    EXPECT_TRUE(writer.BeginBlock(false, compression, 5, blockSize));
    EXPECT_TRUE(writer.Write(data.data(), data.size()));
    EXPECT_TRUE(writer.AddNode("CAB-a", kNodeSerializedFile, 0, data.size() / 2));
    // The second node takes what the halving leaves, so an odd size loses no byte: 5 splits into 2
    // and 3.
    EXPECT_TRUE(writer.AddNode("CAB-a.resS", 0, data.size() / 2, data.size() - data.size() / 2));
    EXPECT_TRUE(writer.Finalize(nullptr));
    return ReadBytes(path);
}

// Reads the whole uncompressed content of an archive back through a new reader. Both pointers are
// optional. allStreamedNone becomes true when every block has kBlockStreamed as its only flag,
// which means no block carries a compression type.
std::vector<uint8_t> ReadArchiveData(const std::string& path, ArchiveDirectory* directory, bool* allStreamedNone)
{
    std::vector<uint8_t> data;
    ArchiveStorageReader* reader = TALVO_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->Initialize(path.c_str(), 0) != 0)
    {
        ADD_FAILURE() << "cannot open " << path;
        // The early return releases the reader too, with the label it was allocated under.
        reader->Release(kMemFile);
        return data;
    }
    data.resize(size_t(reader->GetUncompressedSize()));
    uint64_t read = 0;
    if (!data.empty())
    {
        EXPECT_TRUE(reader->Read(0, data.size(), data.data(), &read));
        EXPECT_EQ(read, data.size());
    }
    // Taken while the reader is alive, since it is released below.
    if (directory != nullptr)
        *directory = reader->GetDirectory();
    if (allStreamedNone != nullptr)
    {
        *allStreamedNone = true;
        for (const StorageBlock& block : reader->GetBlocks())
            *allStreamedNone = *allStreamedNone && block.flags == kBlockStreamed;
    }
    reader->CloseFile();
    reader->Release(kMemFile);
    return data;
}

// Records the converter's callbacks. With a threaded converter they run on its thread, so a test
// reads the fields after Finish, after the converter is destroyed, or, for what is written before
// set_value, after waiting on readerCreated. Use one Listener per converter: a second set_value on
// the same promise throws.
class Listener : public IArchiveStorageConverterListener
{
public:
    std::string outputPath;
    CompressionType target = kCompressionLz4;
    uint32_t blockSize = 8192;
    bool acceptReader = true;
    bool beginResult = false;
    int readerCalls = 0;
    int directoryCalls = 0;
    std::thread::id callbackThread;
    std::promise<void> readerCreated;

    bool OnReaderCreated(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        ++readerCalls;
        callbackThread = std::this_thread::get_id();
        // Signalled before the accept check, so a waiting test wakes even when the reader is
        // refused.
        readerCreated.set_value();
        if (!acceptReader)
            return false;
        // Conversion has to begin inside this callback; returning false, by choice or because the
        // output could not be opened, makes the converter fail.
        beginResult = converter.BeginConversion(outputPath.c_str(), target, blockSize);
        return beginResult;
    }
    bool OnDirectoryRead(ArchiveStorageConverter&, ArchiveStorageReader&) override
    {
        ++directoryCalls;
        return true;
    }
};

// Feeds bytes in uneven small pieces from a thread of its own.
void FeedFromThread(ArchiveStorageConverter& converter, const std::string& bytes, std::vector<int32_t>& results)
{
    std::thread feeder(
        [&]()
        {
            size_t offset = 0;
            size_t step = 0;
            while (offset < bytes.size())
            {
                // The sizes run 1, 2920, 839, 3758 and so on, between 1 and 5000, so pieces end at
                // odd places inside headers and blocks. The last piece is cut to what is left.
                const size_t n = std::min<size_t>(1 + (step * 7919) % 5000, bytes.size() - offset);
                results.push_back(converter.FeedData(bytes.data() + offset, n));
                offset += n;
                ++step;
            }
        });
    // Joined before returning, so the caller may read results without a lock.
    feeder.join();
}

class ArchiveConverterTest : public FileSystemTest
{
};

TEST_F(ArchiveConverterTest, ThreadedCopyOfFittingArchiveIsByteForByte)
{
    // Large enough that the input runs well over eight 64 KiB blocks ahead.
    const std::vector<uint8_t> data = SourceData(700000);
    // The source blocks hold 16384 bytes while the Listener asks for its default of 8192; the test
    // still expects an unchanged copy, so a differing block size alone must not force re-encoding.
    const std::string source = MakeSourceArchive(P("source.talvo"), data, true, kCompressionLz4, 16384);
    Listener listener;
    listener.outputPath = P("copy.talvo");
    listener.target = kCompressionLz4;

    ArchiveStorageConverter converter(&listener, true);
    // The metadata first; once the thread has made the reader the input blocks, so the
    // rest exercises a feeder that waits for the converter.
    const size_t head = 4096;
    ASSERT_EQ(converter.FeedData(source.data(), head), 0);
    listener.readerCreated.get_future().wait();
    std::vector<int32_t> results;
    FeedFromThread(converter, source.substr(head), results);
    for (int32_t r : results)
        ASSERT_EQ(r, 0);
    // A value that Finish has to overwrite: an unchanged copy reports a CRC of 0, and starting
    // from 0 would hide a missing write.
    uint32_t crc = 123;
    ASSERT_TRUE(converter.Finish(&crc));
    EXPECT_EQ(crc, 0u);
    EXPECT_TRUE(listener.beginResult);
    EXPECT_EQ(listener.readerCalls, 1);
    EXPECT_EQ(listener.directoryCalls, 1);
    // Shows that the callbacks came from the converter's thread and not from the one that fed the
    // first bytes.
    EXPECT_NE(listener.callbackThread, std::this_thread::get_id());
    EXPECT_EQ(ReadBytes(listener.outputPath), source);
    EXPECT_EQ(converter.GetArchiveSize(), source.size());
    EXPECT_FLOAT_EQ(converter.GetProgress(), 1.0f);
    ASSERT_NE(converter.GetDirectory(), nullptr);
    EXPECT_EQ(converter.GetDirectory()->size(), 2u);
    EXPECT_GT(converter.GetConvertedSizeEstimate(), data.size());
}

TEST_F(ArchiveConverterTest, ReencodesWhenBlocksDoNotFit)
{
    const std::vector<uint8_t> data = SourceData(300000);
    const std::string source = MakeSourceArchive(P("source.talvo"), data, false, kCompressionLz4, 8192);
    for (bool threaded : {true, false})
    {
        SCOPED_TRACE(threaded ? "threaded" : "inline");
        Listener listener;
        listener.outputPath = P(threaded ? "threaded.talvo" : "inline.talvo");
        // LZ4 blocks do not fit an uncompressed target, so this forces the re-encoding path.
        listener.target = kCompressionNone;
        ArchiveStorageConverter converter(&listener, threaded);
        std::vector<int32_t> results;
        FeedFromThread(converter, source, results);
        for (size_t i = 0; i < results.size(); ++i)
        {
            // Inline processing reports whether more input is needed; the last piece ends it.
            const int32_t expected = threaded ? 0 : (i + 1 == results.size() ? 0 : 1);
            ASSERT_EQ(results[i], expected) << i;
        }
        uint32_t crc = 0;
        ASSERT_TRUE(converter.Finish(&crc));
        EXPECT_TRUE(converter.IsReencoding());
        // When re-encoding, the CRC covers the uncompressed data, not the bytes of the output
        // file.
        EXPECT_EQ(crc, CRC32End(UpdateCRC32(CRC32Begin(), data.data(), data.size())));

        ArchiveDirectory directory(kMemFile);
        bool storedStream = false;
        EXPECT_EQ(ReadArchiveData(listener.outputPath, &directory, &storedStream), data);
        EXPECT_TRUE(storedStream);
        ASSERT_EQ(directory.size(), 2u);
        EXPECT_EQ(directory[1].path, "CAB-a.resS");
        // Node offsets count uncompressed bytes, so the second node stays at 150000 although the
        // blocks were rewritten.
        EXPECT_EQ(directory[1].offset, data.size() / 2);
    }
}

TEST_F(ArchiveConverterTest, HighCompressionBlocksFitTheFastTarget)
{
    const std::vector<uint8_t> data = SourceData(40000);
    std::string source = MakeSourceArchive(P("hc.talvo"), data, true, kCompressionLz4, 4096);
    // Relabel the compressed blocks as LZ4HC (the same decoder reads them): with the blocks
    // info first and stored, each record's flags are its last two bytes.
    ArchiveStorageHeader header;
    // The block count is a big-endian 32-bit number 16 bytes after the header. This relies on a
    // default header being as long as the written one; the count check below catches a mismatch.
    const size_t blocksStart = header.GetHeaderSize() + 16;
    const size_t count = (uint8_t(source[blocksStart]) << 24) | (uint8_t(source[blocksStart + 1]) << 16) |
                         (uint8_t(source[blocksStart + 2]) << 8) | uint8_t(source[blocksStart + 3]);
    // Rounded up: 40000 bytes in blocks of 4096 make 10, the last one partly filled.
    ASSERT_EQ(count, (data.size() + 4095) / 4096);
    size_t relabelled = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Records of 10 bytes follow the 4-byte count, and offset 9 is the low byte of the flags.
        // For i = 2 that is blocksStart + 33.
        char& low = source[blocksStart + 4 + i * 10 + 9];
        // Only blocks marked as LZ4 are changed; a block with another flag value keeps it.
        if (low == char(kCompressionLz4))
        {
            low = char(kCompressionLz4HC);
            ++relabelled;
        }
    }
    // Without a relabelled block the test would pass without trying LZ4HC at all.
    ASSERT_GT(relabelled, 0u);

    Listener listener;
    listener.outputPath = P("hc-copy.talvo");
    listener.target = kCompressionLz4;
    ArchiveStorageConverter converter(&listener, false);
    EXPECT_EQ(converter.FeedData(source.data(), source.size()), 0);
    EXPECT_TRUE(converter.IsCopyingUnchanged());
    uint32_t crc = 1;
    ASSERT_TRUE(converter.Finish(&crc));
    EXPECT_EQ(crc, 0u);
    // Compared with the relabelled bytes, so the LZ4HC flags must reach the copy as they are.
    EXPECT_EQ(ReadBytes(listener.outputPath), source);
    EXPECT_EQ(ReadArchiveData(listener.outputPath, nullptr, nullptr), data);
}

TEST_F(ArchiveConverterTest, RefusedDownloads)
{
    // The old archive form is never converted.
    {
        std::string old("TalvoArchive");
        // Added by hand, since building a string from a literal stops before the terminator.
        old.push_back('\0');
        old += std::string(64, '\x01');
        ArchiveStorageConverter converter(nullptr, false);
        EXPECT_EQ(converter.FeedData(old.data(), old.size()), -1);
        // A refusal is permanent: later input gets -1 as well, and Finish fails.
        EXPECT_EQ(converter.FeedData("x", 1), -1);
        EXPECT_FALSE(converter.Finish(nullptr));
    }
    // Not an archive at all, on the thread.
    {
        const std::string junk(5000, 'j');
        ArchiveStorageConverter converter(nullptr, true);
        // Accepted, or refused already when the thread was quick to fail.
        const int32_t fed = converter.FeedData(junk.data(), junk.size());
        EXPECT_TRUE(fed == 0 || fed == -1) << fed;
        EXPECT_FALSE(converter.Finish(nullptr));
        // Checked after Finish, when the thread's verdict is settled; FeedData alone may have
        // returned before the junk was examined.
        EXPECT_TRUE(converter.HasFailed());
    }
    // Blocks info at the end with a size field of 0: no reader is ever made.
    {
        const std::vector<uint8_t> data = SourceData(5000);
        std::string source = MakeSourceArchive(P("end.talvo"), data, false, kCompressionLz4, 4096);
        // The size field follows "TalvoFS", the version and the two version texts.
        const size_t sizeOffset = 8 + 4 + 6 + 8;
        for (size_t i = 0; i < 8; ++i)
            source[sizeOffset + i] = '\0';
        Listener listener;
        listener.outputPath = P("never.talvo");
        ArchiveStorageConverter converter(&listener, false);
        // All the input is there, yet the converter still asks for more, because without the size
        // it cannot locate the blocks info. Finish then turns the wait into a failure.
        EXPECT_EQ(converter.FeedData(source.data(), source.size()), 1);
        EXPECT_EQ(listener.readerCalls, 0);
        EXPECT_EQ(converter.GetArchiveSize(), 0u);
        EXPECT_EQ(converter.GetDirectory(), nullptr);
        EXPECT_EQ(converter.GetProgress(), 0.0f);
        EXPECT_FALSE(converter.Finish(nullptr));
    }
    // A listener that refuses the reader aborts the conversion.
    {
        const std::vector<uint8_t> data = SourceData(5000);
        const std::string source = MakeSourceArchive(P("refuse.talvo"), data, true, kCompressionLz4, 4096);
        Listener listener;
        listener.acceptReader = false;
        ArchiveStorageConverter converter(&listener, false);
        // The source itself is valid; the -1 comes only from the Listener's answer.
        EXPECT_EQ(converter.FeedData(source.data(), source.size()), -1);
        EXPECT_EQ(converter.FeedData(source.data(), 1), -1);
    }
    // An unwritable output.
    {
        const std::vector<uint8_t> data = SourceData(5000);
        const std::string source = MakeSourceArchive(P("out.talvo"), data, true, kCompressionLz4, 4096);
        Listener listener;
        listener.outputPath = P("no-such-folder/out.talvo");
        // Must exist before the data is fed, because the message is logged during FeedData.
        LogCapture log;
        ArchiveStorageConverter converter(&listener, false);
        EXPECT_EQ(converter.FeedData(source.data(), source.size()), -1);
        EXPECT_FALSE(listener.beginResult);
        EXPECT_TRUE(log.Has("Unable to open archive file for writing: '" + listener.outputPath + "'"));
    }
}

TEST_F(ArchiveConverterTest, DestroyedMidStreamStopsCleanly)
{
    const std::vector<uint8_t> data = SourceData(200000);
    const std::string source = MakeSourceArchive(P("source.talvo"), data, true, kCompressionLz4, 8192);
    // Declared outside the inner scope so that it outlives the converter, whose thread may still
    // call it.
    Listener listener;
    listener.outputPath = P("partial.talvo");
    listener.target = kCompressionNone;
    {
        ArchiveStorageConverter converter(&listener, true);
        EXPECT_EQ(converter.FeedData(source.data(), source.size() / 2), 0);
        // Destroyed without Finish while the thread may be converting or waiting for input.
    }
    // The thread may be stopped before or after it makes the reader, so 0 and 1 are both right.
    // Reading the count needs no lock here, as the converter is already gone.
    EXPECT_LE(listener.readerCalls, 1);
}
} // namespace
