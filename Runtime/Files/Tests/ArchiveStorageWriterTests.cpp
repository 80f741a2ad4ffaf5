/*
 * Checks ArchiveStorageWriter by writing archives and reading them back along two paths.
 * ParseArchive works with the format routines and unpacks blocks one by one, so it sees flags,
 * block sizes and exact byte positions, while ReadThroughReader checks what ArchiveStorageReader
 * delivers. A writer is driven in order: Open, BeginBlock, Write, optional AddNode calls, then
 * Finalize, after which the file can be parsed. MixedData gives repeatable input whose noise can
 * be lined up with a chunk, so a test knows beforehand which chunks will not shrink.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/Checksums.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"

using namespace FilesTest;

namespace
{
// Text-like data that compresses, with a stretch of noise that does not.
std::vector<uint8_t> MixedData(size_t size, size_t noiseStart, size_t noiseLength)
{
    std::vector<uint8_t> data(size);
    static const char kWords[] = "the quick brown fox jumps over the lazy dog ";
    // The array holds 45 bytes with its closing zero; taking one off makes the text repeat every
    // 44 bytes and keeps zeros out of it.
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(kWords[i % (sizeof(kWords) - 1)]);
    // A fixed start value gives the same noise on each run, so block sizes and checksums are
    // repeatable.
    uint32_t state = 12345;
    // The range is clipped to the buffer. A noise length of 0 gives pure text, and a range
    // covering the whole buffer gives pure noise.
    for (size_t i = noiseStart; i < noiseStart + noiseLength && i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of this kind of generator repeat after short
        // periods, which a compressor could exploit.
        data[i] = uint8_t(state >> 24);
    }
    return data;
}

// Filled by ParseArchive. The data member is the unpacked blocks joined in file order, so it can
// be compared directly with what was written.
struct ParsedArchive
{
    ArchiveStorageHeader header;
    StorageBlocksInfo blocksInfo;
    ArchiveDirectory directory{kMemFile};
    std::vector<uint8_t> data;
    uint64_t fileSize = 0;
};

// Parses an archive with the format routines alone, decoding each block by hand.
void ParseArchive(const std::string& path, ParsedArchive& out)
{
    // Results go through out because gtest's ASSERT macros need a void function. A failed one
    // leaves only this function, with out partly filled, so callers check HasFatalFailure before
    // using it.
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath(path.c_str(), kFileRead));
    out.fileSize = accessor.Size();
    ASSERT_EQ(ReadArchiveSignature(accessor, out.header), 0);
    ASSERT_EQ(ReadArchiveHeader(accessor, out.header), 0);
    ASSERT_EQ(out.header.size, out.fileSize);
    ASSERT_EQ(out.header.flags & kArchiveCompressionMask, 0u); // no LZ4HC compressor is offered
    ASSERT_EQ(out.header.compressedBlocksInfoSize, out.header.uncompressedBlocksInfoSize);
    const int64_t infoOffset = out.header.GetBlocksInfoOffset();
    ASSERT_GE(infoOffset, 0);
    ASSERT_TRUE(accessor.Seek(infoOffset, kSeekBegin));
    // The directory follows the block list in the same area and is read from where ReadBlocksInfo
    // stopped, so these two reads cannot be swapped.
    ASSERT_EQ(ReadBlocksInfo(accessor, out.header, out.blocksInfo), 0);
    ASSERT_EQ(ReadDirectory(accessor, out.header, out.directory), 0);
    // Ending exactly here shows that the size in the header covers the block list and directory
    // with no bytes left over.
    ASSERT_EQ(accessor.Position(), uint64_t(infoOffset) + out.header.compressedBlocksInfoSize);
    for (uint8_t b : out.blocksInfo.hash)
        ASSERT_EQ(b, 0);

    // Blocks are found by adding up the compressed sizes before them, so one wrong size shifts the
    // blocks after it and fails a later check.
    uint64_t position = out.header.GetDataOffset();
    IDecompressor* lz4 = CreateDecompressor(kCompressionLz4, kMemFile);
    ASSERT_NE(lz4, nullptr);
    for (const StorageBlock& block : out.blocksInfo.blocks)
    {
        std::vector<uint8_t> compressed(block.compressedSize);
        uint64_t read = 0;
        ASSERT_TRUE(accessor.ReadAt(position, compressed.size(), compressed.data(), &read));
        ASSERT_EQ(read, compressed.size());
        position += block.compressedSize;
        if (block.GetCompressionType() == kCompressionNone)
        {
            ASSERT_EQ(block.compressedSize, block.uncompressedSize);
            out.data.insert(out.data.end(), compressed.begin(), compressed.end());
            continue;
        }
        ASSERT_EQ(block.GetCompressionType(), kCompressionLz4);
        // Strictly less: a chunk that LZ4 does not shrink must have been stored, and would have
        // taken the branch above.
        ASSERT_LT(block.compressedSize, block.uncompressedSize);
        std::vector<uint8_t> plain(block.uncompressedSize);
        size_t sourceSize = compressed.size();
        size_t plainSize = plain.size();
        ASSERT_TRUE(lz4->Decompress(compressed.data(), &sourceSize, plain.data(), &plainSize));
        ASSERT_EQ(plainSize, plain.size());
        out.data.insert(out.data.end(), plain.begin(), plain.end());
    }
    DestroyDecompressor(lz4, kMemFile);
    // With the info at the end, the data must stop where the info begins; otherwise it must run to
    // the end of the file.
    const uint64_t dataEnd = (out.header.flags & kArchiveBlocksInfoAtEnd) ? uint64_t(infoOffset) : out.fileSize;
    ASSERT_EQ(position, dataEnd);
    accessor.Close();
}

// The same archive through the storage reader.
std::vector<uint8_t> ReadThroughReader(const std::string& path, ArchiveDirectory* directory)
{
    std::vector<uint8_t> data;
    ArchiveStorageReader* reader = TALVO_NEW(ArchiveStorageReader, kMemFile)();
    // EXPECT is used here because the function returns a value, which rules out ASSERT.
    EXPECT_EQ(reader->Initialize(path.c_str(), 0), 0);
    data.resize(size_t(reader->GetUncompressedSize()));
    uint64_t position = 0;
    while (position < data.size())
    {
        // With 4096-byte blocks the sixth read covers bytes 3885 to 4661, so it needs both the
        // first and the second block.
        uint64_t read = 0;
        // Odd read sizes cross block ends.
        uint64_t want = std::min<uint64_t>(777, data.size() - position);
        // A successful read of zero bytes counts as a failure too, or the loop would never
        // advance.
        if (!reader->Read(position, want, data.data() + position, &read) || read == 0)
        {
            ADD_FAILURE() << "read failed at " << position;
            break;
        }
        position += read;
    }
    // Taken before the reader is released below, since the directory comes from the reader.
    if (directory != nullptr)
        *directory = reader->GetDirectory();
    reader->CloseFile();
    reader->Release(kMemFile);
    return data;
}

class ArchiveWriterTest : public FileSystemTest
{
};

// One row of the layout table; the name serves as both trace label and file name.
struct WriterCase
{
    const char* name;
    bool blocksInfoFirst;
    bool webSignature;
    bool streamed;
    CompressionType compression;
    // Zero goes with streamed rows only. The other rows need a positive size because the expected
    // block count divides by it.
    uint32_t blockSize;
};

TEST_F(ArchiveWriterTest, RoundTripsEveryLayout)
{
    const WriterCase cases[] = {
        {"end-lz4", false, false, false, kCompressionLz4, 4096},
        {"first-lz4", true, false, false, kCompressionLz4, 4096},
        {"end-stored", false, false, false, kCompressionNone, 3000},
        {"first-web-lz4", true, true, false, kCompressionLz4, 5000},
        {"end-web-stored", false, true, false, kCompressionNone, 1 << 20},
        {"end-streamed", false, false, true, kCompressionNone, 0},
        {"first-streamed", true, false, true, kCompressionNone, 0},
    };
    // Bytes 8192 to 12287 are noise, which is exactly the third 4096-byte chunk, so those LZ4 rows
    // hold packed and stored blocks side by side.
    const std::vector<uint8_t> input = MixedData(20000, 8192, 4096);
    for (const WriterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = P(std::string(c.name) + ".talvo");
        ArchiveStorageWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str(), c.blocksInfoFirst, c.webSignature));
        if (c.blocksInfoFirst)
        {
            // With the info in front, the output goes to a side file first; the check after
            // Finalize expects it to be gone.
            EXPECT_TRUE(PathExists(path + ".tmp"));
        }
        ASSERT_TRUE(writer.BeginBlock(c.streamed, c.compression, 1, c.blockSize));
        // Pieces of assorted sizes, some bigger than a chunk.
        const size_t pieces[] = {1, 4095, 10000, 17, 3000};
        size_t offset = 0;
        // The pieces run 1, 4095, 10000, 17, 3000, 1 and a last 2886. The first two together end
        // exactly on a 4096 edge, and the third spans several chunks.
        for (size_t i = 0; offset < input.size(); ++i)
        {
            size_t n = std::min(pieces[i % 5], input.size() - offset);
            ASSERT_TRUE(writer.Write(input.data() + offset, n));
            offset += n;
        }
        // The two nodes split the 20000 bytes at 12000 without a gap or overlap.
        ASSERT_TRUE(writer.AddNode("CAB-main", kNodeSerializedFile, 0, 12000));
        ASSERT_TRUE(writer.AddNode("CAB-main.resS", 0, 12000, 8000));
        uint32_t crc = 0;
        ASSERT_TRUE(writer.Finalize(&crc));
        // The checksum is over the uncompressed input, so the expected value is the same for each
        // layout and compression.
        EXPECT_EQ(crc, CRC32End(UpdateCRC32(CRC32Begin(), input.data(), input.size())));
        EXPECT_FALSE(PathExists(path + ".tmp"));

        ParsedArchive parsed;
        ParseArchive(path, parsed);
        // A fatal failure inside ParseArchive does not stop this test by itself, and the checks
        // below index into the parsed lists.
        if (HasFatalFailure())
            return;
        EXPECT_EQ(parsed.data, input);
        uint32_t expectedFlags = kArchiveDirectoryWithBlocksInfo;
        if (!c.blocksInfoFirst)
            expectedFlags |= kArchiveBlocksInfoAtEnd;
        if (c.webSignature)
            expectedFlags |= kArchiveWebSignature;
        EXPECT_EQ(parsed.header.flags, expectedFlags);
        // The parsed signature is the same for both forms. The web form shows only in the flag and
        // in the raw first bytes, checked next.
        EXPECT_EQ(parsed.header.signature, "TalvoFS");
        EXPECT_EQ(ReadFile(path).substr(0, c.webSignature ? 9 : 8),
                  std::string(c.webSignature ? "TalvoWeb" : "TalvoFS") + std::string(1, '\0'));
        if (c.blocksInfoFirst)
        {
            EXPECT_EQ(parsed.header.GetBlocksInfoOffset(), int64_t(parsed.header.GetHeaderSize()));
        }

        if (c.streamed)
        {
            // Streamed data is not cut into chunks: the seven writes end up in one block, whose
            // flags carry no compression type.
            ASSERT_EQ(parsed.blocksInfo.blocks.size(), 1u);
            EXPECT_EQ(parsed.blocksInfo.blocks[0].flags, kBlockStreamed);
        }
        else
        {
            // Rounds up: 20000 bytes in blocks of 4096 give 24095 / 4096 = 5, in blocks of 3000
            // give 7, and in one of 1 << 20 give 1.
            const size_t expectedBlocks = (input.size() + c.blockSize - 1) / c.blockSize;
            ASSERT_EQ(parsed.blocksInfo.blocks.size(), expectedBlocks);
            // The last block is left out because it may be short, for example 3616 bytes after
            // four blocks of 4096.
            for (size_t i = 0; i + 1 < expectedBlocks; ++i)
                EXPECT_EQ(parsed.blocksInfo.blocks[i].uncompressedSize, c.blockSize);
        }
        ASSERT_EQ(parsed.directory.size(), 2u);
        EXPECT_EQ(parsed.directory[0].path, "CAB-main");
        EXPECT_EQ(parsed.directory[0].flags, uint32_t(kNodeSerializedFile));
        EXPECT_EQ(parsed.directory[1].path, "CAB-main.resS");
        EXPECT_EQ(parsed.directory[1].offset, 12000u);
        EXPECT_EQ(parsed.directory[1].size, 8000u);

        ArchiveDirectory directory(kMemFile);
        EXPECT_EQ(ReadThroughReader(path, &directory), input);
        EXPECT_EQ(directory.size(), 2u);
    }
}

TEST_F(ArchiveWriterTest, ChunkThatDoesNotShrinkIsStored)
{
    // The noise fills exactly the second of three chunks, so the choice between packed and stored
    // must be made chunk by chunk.
    const std::vector<uint8_t> input = MixedData(3 * 4096, 4096, 4096);
    const std::string path = P("mixed.talvo");
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), false, false));
    ASSERT_TRUE(writer.BeginBlock(false, kCompressionLz4, 5, 4096));
    ASSERT_TRUE(writer.Write(input.data(), input.size()));
    // Finalize accepts a null checksum pointer, and data without any node is still a valid
    // archive.
    ASSERT_TRUE(writer.Finalize(nullptr));

    ParsedArchive parsed;
    ParseArchive(path, parsed);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(parsed.blocksInfo.blocks.size(), 3u);
    EXPECT_EQ(parsed.blocksInfo.blocks[0].flags, kCompressionLz4);
    EXPECT_EQ(parsed.blocksInfo.blocks[1].flags, kCompressionNone);
    EXPECT_EQ(parsed.blocksInfo.blocks[1].compressedSize, 4096u);
    EXPECT_EQ(parsed.blocksInfo.blocks[2].flags, kCompressionLz4);
    EXPECT_EQ(parsed.data, input);
}

TEST_F(ArchiveWriterTest, SeveralBlocksAndAnEmptyArchive)
{
    const std::vector<uint8_t> first = MixedData(5000, 0, 0);
    const std::vector<uint8_t> second = MixedData(3000, 0, 3000);
    const std::string path = P("two.talvo");
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), true, false));
    ASSERT_TRUE(writer.BeginBlock(false, kCompressionLz4, 1, 4096));
    ASSERT_TRUE(writer.Write(first.data(), first.size()));
    // The next block ends the partial chunk of the first.
    ASSERT_TRUE(writer.BeginBlock(true, kCompressionNone, 1, 0));
    ASSERT_TRUE(writer.Write(second.data(), second.size()));
    ASSERT_TRUE(writer.Finalize(nullptr));
    ParsedArchive parsed;
    ParseArchive(path, parsed);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(parsed.blocksInfo.blocks.size(), 3u);
    // The 5000 bytes of the first block become chunks of 4096 and 904. The 904 are not topped up
    // with data from the next block, which gets its own entry.
    EXPECT_EQ(parsed.blocksInfo.blocks[1].uncompressedSize, 5000u - 4096u);
    EXPECT_EQ(parsed.blocksInfo.blocks[2].flags, kBlockStreamed);
    std::vector<uint8_t> all = first;
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(parsed.data, all);

    const std::string empty = P("empty.talvo");
    ArchiveStorageWriter emptyWriter;
    ASSERT_TRUE(emptyWriter.Open(empty.c_str(), false, false));
    // With no block begun, Finalize still writes a header and an info area with zero blocks and
    // zero nodes, and the checks in ParseArchive must hold for it.
    ASSERT_TRUE(emptyWriter.Finalize(nullptr));
    ParsedArchive parsedEmpty;
    ParseArchive(empty, parsedEmpty);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(parsedEmpty.blocksInfo.blocks.empty());
    EXPECT_TRUE(parsedEmpty.directory.empty());
}

TEST_F(ArchiveWriterTest, RefusedCalls)
{
    const std::string path = P("refused.talvo");
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), false, false));
    {
        LogCapture log;
        const uint8_t byte = 1;
        EXPECT_FALSE(writer.Write(&byte, 1));
        EXPECT_TRUE(log.Has("BeginBlock must be called before adding any data to the archive '" + path + "'!"));
    }
    // LZ4 has no stream contexts: a streamed LZ4 block cannot be begun.
    EXPECT_FALSE(writer.BeginBlock(true, kCompressionLz4, 1, 0));
    // No compressor exists for LZMA.
    EXPECT_FALSE(writer.BeginBlock(false, kCompressionLzma, 1, 4096));
    // A block that is not streamed needs a chunk size above zero.
    EXPECT_FALSE(writer.BeginBlock(false, kCompressionNone, 1, 0));

    LogCapture log;
    // Nodes can be added with no block begun and no data written, so the ranges here are checked
    // only against each other.
    EXPECT_TRUE(writer.AddNode("a", 0, 0, 100));
    EXPECT_FALSE(writer.AddNode("a", 0, 200, 10));
    EXPECT_TRUE(log.Has("Node 'a' already exists in the archive"));
    // Node a covers bytes 0 to 99, so a start at 99 overlaps by one byte while a start at 100,
    // below, is allowed.
    EXPECT_FALSE(writer.AddNode("b", 0, 99, 10));
    EXPECT_TRUE(log.Has("Node 'b' overlaps with existing node 'a' in the archive"));
    // The refused name stays taken.
    EXPECT_FALSE(writer.AddNode("b", 0, 500, 10));
    EXPECT_TRUE(writer.AddNode("c", 0, 100, 10)); // touches a's end
    // Offset plus size would wrap round to 94, which must be refused rather than taken as a small
    // end position.
    EXPECT_FALSE(writer.AddNode("huge", 0, UINT64_MAX - 5, 100));
    // 1024 characters is the longest path accepted; the next line goes one past it.
    EXPECT_TRUE(writer.AddNode(std::string(1024, 'p').c_str(), 0, 1000, 1));
    EXPECT_FALSE(writer.AddNode(std::string(1025, 'q').c_str(), 0, 2000, 1));

    ArchiveStorageWriter unopenable;
    LogCapture openLog;
    const std::string bad = P("missing-folder/x.talvo");
    EXPECT_FALSE(unopenable.Open(bad.c_str(), false, false));
    EXPECT_TRUE(openLog.Has("Unable to open archive file for writing: '" + bad + "'"));
    // With the info in front, the file opened is the side file, so the message names the path with
    // .tmp added.
    EXPECT_FALSE(unopenable.Open(bad.c_str(), true, false));
    EXPECT_TRUE(openLog.Has("Unable to open archive file for writing: '" + bad + ".tmp'"));
}
} // namespace
