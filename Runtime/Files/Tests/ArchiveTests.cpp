/*
 * Exercises the archive layer from byte-level records up to mounted file systems, building
 * archives in memory with the helpers of ArchiveTest and reading them back. Most tests share one
 * path: describe nodes in an ArchiveLayout, build the bytes, write them to a "mem:" path through
 * the fixture's Open, then compare what the storage reader returns with the expected stream. A
 * reader that opened successfully is closed with CloseFile before its holder releases it. The
 * later parts forge metadata and block data, then mount archives in file systems and look their
 * nodes up by path.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/Tests/LargestAllocationProbe.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/Tests/ArchiveTestSupport.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"

using namespace ArchiveTest;

namespace
{
// The set holds 2500 + 1700 + 0 + 300 + 10 = 4510 bytes. Tests depend on its order and shape:
// index 1 is the 1700-byte resource, index 3 is "dir/x", and "dir/x" carries data yet also has the
// child "dir/x/y", which the recursive listing must find.
std::vector<TestNode> SampleNodes()
{
    return {
        {"CAB-a", SampleData(2500, 1), 4},
        {"CAB-a.resS", SampleData(1700, 2), 0},
        {"dir", {}, 1},
        {"dir/x", SampleData(300, 3), 0},
        {"dir/x/y", SampleData(10, 4), 0},
    };
}

// Owns one reader for the length of a scope, so an ASSERT that leaves the test early still
// releases it. Allocation and Release name the same memory label. Copying is deleted because two
// holders of one pointer would release it twice. File systems receive the raw pointer through the
// reader member, so the holder has to outlive their use of it.
struct ReaderHolder
{
    ReaderHolder() : reader(TALVO_NEW(ArchiveStorageReader, kMemFile)()) {}
    ~ReaderHolder() { reader->Release(kMemFile); }
    ReaderHolder(const ReaderHolder&) = delete;
    ReaderHolder& operator=(const ReaderHolder&) = delete;
    ArchiveStorageReader* operator->() { return reader; }
    ArchiveStorageReader& operator*() { return *reader; }
    ArchiveStorageReader* reader;
};

// Gives each test its own file system scope. Being a fixture member, the scope is set up before
// the test body runs and torn down after the body's locals, so readers and accessors declared in a
// test are gone first.
class ArchiveTestBase : public ::testing::Test
{
protected:
    // Opens the archive held in bytes as a memory file; 0 on success.
    int32_t Open(ArchiveStorageReader& reader, const Bytes& bytes, const std::string& path = "mem:/archive")
    {
        // EXPECT rather than ASSERT, since the fatal gtest macros return without a value and
        // cannot be used in a function returning int32_t. The path parameter matters when one test
        // needs two archives at once: the default path would be overwritten.
        EXPECT_TRUE(WriteAll(path, bytes));
        return reader.Initialize(path.c_str(), 0);
    }

    // Reads the whole stream in pieces of the given size.
    static Bytes ReadStream(ArchiveStorageReader& reader, uint64_t total, uint64_t piece)
    {
        // The result is shorter than total when a read fails or yields nothing, so callers notice
        // trouble by comparing sizes or contents. No assertion fires here, which lets the
        // truncation test use the same helper and expect a short result.
        Bytes out;
        std::vector<uint8_t> buffer(piece);
        for (uint64_t at = 0; at < total;)
        {
            uint64_t got = 0;
            if (!reader.Read(at, piece, buffer.data(), &got) || got == 0)
                break;
            // Only the got bytes are taken, because the last piece may be clipped: 4510 bytes in
            // pieces of 333 end with a piece of 181.
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
            at += got;
        }
        return out;
    }

    // Tests reach the file system through paths and GetFileSystem(), so this member is never named
    // in them; its lifetime is its whole purpose.
    FileSystemScope m_FileSystem;
};
} // namespace

// ---------------------------------------------------------------------------------------
// Format records

TEST_F(ArchiveTestBase, SignaturesAreClassified)
{
    struct Case
    {
        Bytes bytes;
        int32_t result;
        const char* signature;
        uint32_t flags;
    };
    // Builds file contents from a string plus raw bytes. The terminating zero has to be appended
    // by the caller, since a std::string made from a literal drops it; that is also how the case
    // without a terminator is written.
    auto text = [](const std::string& s, const Bytes& tail = {}) {
        Bytes b(s.begin(), s.end());
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // For the web signature the four bytes after the zero decide, read as a big-endian number: 6
    // turns it into the current form, with signature "TalvoFS" and flag 0x100, while 3 leaves it a
    // legacy web archive. A tail too short to hold the number also stays legacy instead of
    // failing.
    const Case cases[] = {
        {text(std::string("TalvoFS") + '\0'), 0, "TalvoFS", 0},
        {text(std::string("TalvoRaw") + '\0'), 0, "TalvoRaw", 0x40},
        {text(std::string("TalvoArchive") + '\0'), 0, "TalvoArchive", 0x40},
        {text(std::string("TalvoWeb") + '\0', {0, 0, 0, 6}), 0, "TalvoFS", 0x100},
        {text(std::string("TalvoWeb") + '\0', {0, 0, 0, 3}), 0, "TalvoWeb", 0},
        {text(std::string("TalvoWeb") + '\0', {0}), 0, "TalvoWeb", 0},
        {text(std::string("Talvo") + '\0'), -1, "", 0},
        {text("TalvoFS"), -1, "", 0},                     // ends inside the signature
        {text(std::string(5000, 'T') + '\0'), -1, "", 0}, // no endless signature
        {Bytes{}, -1, "", 0},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(WriteAll("mem:/sig", c.bytes));
        FileAccessor accessor;
        ASSERT_TRUE(accessor.OpenPath("mem:/sig", kFileRead));
        ArchiveStorageHeader header;
        EXPECT_EQ(ReadArchiveSignature(accessor, header), c.result) << c.bytes.size();
        // Signature and flags are compared only for accepted input; the values in the refused rows
        // are placeholders that nothing checks.
        if (c.result == 0)
        {
            EXPECT_EQ(std::string(header.signature.c_str()), c.signature);
            EXPECT_EQ(header.flags, c.flags);
        }
        // Reading the signature moved the position, so it goes back to the start before the
        // yes-or-no check. Both functions have to agree on each case.
        ASSERT_TRUE(accessor.Seek(0, kSeekBegin));
        EXPECT_EQ(IsArchiveSignature(accessor), c.result == 0);
        accessor.Close();
    }
}

TEST_F(ArchiveTestBase, HeaderLimitsAndDerivedOffsets)
{
    ArchiveLayout layout;
    layout.nodes = SampleNodes();
    // Versions 0 and 6 open and 7 is refused, so 6 is the highest version tested that is accepted.
    // Only the successful opens are followed by CloseFile.
    for (uint32_t version : {0u, 6u, 7u})
    {
        layout.formatVersion = version;
        ReaderHolder reader;
        LogCapture log;
        EXPECT_EQ(Open(*reader, BuildArchive(layout)), version <= 6 ? 0 : -1) << version;
        if (version <= 6)
            reader->CloseFile();
    }

    ArchiveStorageHeader header;
    header.compressedBlocksInfoSize = 50;
    // The sum is the lengths of "5.x.x", "5.3.5p8" and "TalvoFS" plus 27: three terminating zeros,
    // the 4-byte version, the 8-byte archive size and three 4-byte fields for the two blocks-info
    // sizes and the flags. That makes 46, and the 50 bytes of blocks info put the data at 96.
    EXPECT_EQ(header.GetHeaderSize(), 5u + 7u + 7u + 27u);
    EXPECT_EQ(header.GetDataOffset(), 46u + 50u);
    header.SetWebSignature();
    EXPECT_EQ(header.GetHeaderSize(), 5u + 7u + 36u);
    header.signature = "TalvoFS";
    header.flags = kArchiveBlocksInfoAtEnd;
    // With the blocks info at the end, its offset is counted back from the archive size. While the
    // size is still 0 there is nothing to count from, so the offset is -1 and the metadata end is
    // 0. With size 1000 and 50 bytes of info it starts at 1000 - 50 = 950.
    EXPECT_EQ(header.GetBlocksInfoOffset(), -1);
    EXPECT_EQ(header.GetMetadataEnd(), 0u);
    header.size = 1000;
    EXPECT_EQ(header.GetBlocksInfoOffset(), 950);
    EXPECT_EQ(header.GetMetadataEnd(), 1000u);

    // Compressed blocks info declared larger than uncompressed.
    layout.formatVersion = 6;
    Bytes archive = BuildArchive(layout);
    // Skips "TalvoFS" with its zero (8), the version (4), "5.x.x" with its zero (6), "5.3.5p8"
    // with its zero (8) and the 64-bit archive size (8), which gives 34. A change to either
    // version string in the builder moves this field.
    const size_t compressedSizeAt = 8 + 4 + 6 + 8 + 8;
    SetU32(archive, compressedSizeAt, 100000);
    ReaderHolder reader;
    LogCapture log;
    EXPECT_EQ(Open(*reader, archive), -1);
}

// ---------------------------------------------------------------------------------------
// Storage reader

TEST_F(ArchiveTestBase, EveryCurrentFormVariantReadsBack)
{
    struct Variant
    {
        const char* name;
        uint16_t blockType;
        uint32_t blocksInfoType;
        bool atEnd;
        bool web;
    };
    // Covers block compression, blocks-info compression, blocks-info position and signature in
    // combination. The last row joins the web signature with info at the end, where the metadata
    // is found from the archive size instead of following the header.
    const Variant variants[] = {
        {"stored", 0, 0, false, false},       {"lz4", 2, 0, false, false},
        {"lz4 info", 2, 2, false, false},     {"info at end", 2, 2, true, false},
        {"web signature", 2, 0, false, true}, {"web at end", 0, 2, true, true},
    };
    const std::vector<TestNode> nodes = SampleNodes();
    const Bytes stream = StreamOf(nodes);
    for (const Variant& v : variants)
    {
        ArchiveLayout layout;
        layout.nodes = nodes;
        layout.blockType = v.blockType;
        layout.blocksInfoType = v.blocksInfoType;
        layout.blocksInfoAtEnd = v.atEnd;
        layout.webSignature = v.web;
        ReaderHolder reader;
        ASSERT_EQ(Open(*reader, BuildArchive(layout)), 0) << v.name;
        EXPECT_TRUE(reader->IsDirectoryRead());
        ASSERT_EQ(reader->GetDirectory().size(), nodes.size()) << v.name;
        // Index 3 checks that the directory keeps the order in which the nodes were written.
        EXPECT_EQ(std::string(reader->GetDirectory()[3].path.c_str()), "dir/x");
        EXPECT_EQ(reader->GetUncompressedSize(), stream.size());
        // A piece of 333 bytes is no divisor of the stream length, so the final read is clipped at
        // the end of the stream.
        EXPECT_EQ(ReadStream(*reader, stream.size(), 333), stream) << v.name;
        EXPECT_FALSE(reader->HasStreamedCompressedBlocks());
        reader->CloseFile();
    }
}

TEST_F(ArchiveTestBase, RandomReadsAcrossBlockBoundaries)
{
    ArchiveLayout layout;
    layout.nodes = SampleNodes();
    // 4510 bytes cut into 256-byte blocks give 18 blocks, so reads of up to 1199 bytes often cross
    // several boundaries.
    layout.blockSize = 256;
    const Bytes stream = StreamOf(layout.nodes);
    ReaderHolder reader;
    ASSERT_EQ(Open(*reader, BuildArchive(layout)), 0);
    ASSERT_GT(reader->GetBlocks().size(), 10u);

    // A fixed seed makes the sequence the same on each run, so a failure repeats. The
    // multiplication wraps in 32 bits by design, and the shifts drop the lowest bits, which repeat
    // quickly in this kind of generator.
    uint32_t state = 7;
    std::vector<uint8_t> buffer(1200);
    for (int i = 0; i < 300; ++i)
    {
        state = state * 1103515245u + 12345u;
        const uint64_t position = (state >> 8) % stream.size();
        const uint64_t size = (state >> 3) % buffer.size();
        // Starts at a value no read can return, so a reader that forgot to set got would be
        // caught. Size can be 0 here, and then got must become 0.
        uint64_t got = 99999;
        ASSERT_TRUE(reader->Read(position, size, buffer.data(), &got));
        // A read running over the end succeeds with fewer bytes. At position 4500 with size 100,
        // for example, 10 bytes come back.
        ASSERT_EQ(got, std::min<uint64_t>(size, stream.size() - position));
        ASSERT_EQ(0, memcmp(buffer.data(), stream.data() + position, got)) << position << " " << size;
    }
    // Three blocks in one read, in order.
    uint64_t got = 0;
    ASSERT_TRUE(reader->Read(200, 600, buffer.data(), &got));
    // The range 200 to 799 takes 56 bytes from the end of block 0, blocks 1 and 2 whole, and 32
    // bytes from the start of block 3: 56 + 512 + 32 = 600.
    EXPECT_EQ(got, 600u);
    EXPECT_EQ(0, memcmp(buffer.data(), stream.data() + 200, 600));

    // Starting exactly at the end is a failure, unlike a read that starts inside the stream and is
    // clipped. An empty read at a valid position succeeds and overwrites got with 0.
    EXPECT_FALSE(reader->Read(stream.size(), 1, buffer.data(), &got));
    got = 5;
    EXPECT_TRUE(reader->Read(10, 0, buffer.data(), &got));
    EXPECT_EQ(got, 0u);
    reader->CloseFile();
}

// A read decodes its block only as far as it ends; later reads further into the same
// block, back at its start and across its end still see the stored bytes.
TEST_F(ArchiveTestBase, ReadsPastAPartlyDecodedBlock)
{
    ArchiveLayout layout;
    layout.nodes = {{"n", SampleData(3 * 65536, 4), 0}};
    layout.blockSize = 65536;
    const Bytes stream = StreamOf(layout.nodes);
    ReaderHolder reader;
    ASSERT_EQ(Open(*reader, BuildArchive(layout)), 0);
    // The order matters, as each read meets the state left by the one before. The first needs
    // block 0 up to byte 200, the second up to 250, the third up to 65000, and the fourth wants it
    // whole from the start. Later entries cross from block 1 into block 2, take the last 7 bytes
    // of the stream, then go back to the boundary at 131072.
    const struct
    {
        uint64_t position;
        uint64_t size;
    } reads[] = {{100, 100}, {150, 100}, {60000, 5000}, {0, 65536}, {65536 + 10, 20}, {65536 + 5, 65536},
                 {3 * 65536 - 7, 7}, {2 * 65536 - 1, 2}};
    std::vector<uint8_t> buffer(65536);
    for (const auto& read : reads)
    {
        uint64_t got = 0;
        ASSERT_TRUE(reader->Read(read.position, read.size, buffer.data(), &got)) << read.position;
        ASSERT_EQ(read.size, got) << read.position;
        EXPECT_EQ(0, memcmp(buffer.data(), stream.data() + read.position, got)) << read.position;
    }
    EXPECT_EQ(1u, reader->GetCachedBlockCount()) << "one reader thread, one cache entry";
    reader->CloseFile();
}

// Threads reading the same few blocks at random: partly decoded entries are decoded
// again whole while other readers copy from theirs.
using ConcurrencyArchiveReader = ArchiveTestBase;
TEST_F(ConcurrencyArchiveReader, ThreadsReadPartlyDecodedBlocks)
{
    ArchiveLayout layout;
    layout.nodes = {{"n", SampleData(4 * 8192, 6), 0}};
    layout.blockSize = 8192;
    const Bytes stream = StreamOf(layout.nodes);
    ReaderHolder reader;
    ASSERT_EQ(Open(*reader, BuildArchive(layout)), 0);
    // Workers count failures instead of asserting, so a worker never leaves its loop early and the
    // verdict is given once, on the main thread, after the joins.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
    {
        // The loop variable t is captured by value because the loop changes it while earlier
        // threads may still be starting. Everything else is captured by reference and stays alive
        // until the joins below.
        threads.emplace_back([&, t] {
            uint32_t state = 17 + t;
            std::vector<uint8_t> buffer(3000);
            for (int i = 0; i < 400; ++i)
            {
                state = state * 1103515245u + 12345u;
                // Positions stay below 32768 - 3000 = 29768 and sizes lie between 1 and 3000, so
                // the furthest byte touched still lies inside the stream. No read is ever clipped,
                // which is why got has to equal size exactly.
                const uint64_t position = (state >> 8) % (stream.size() - buffer.size());
                const uint64_t size = 1 + (state >> 3) % buffer.size();
                uint64_t got = 0;
                if (!reader->Read(position, size, buffer.data(), &got) || got != size ||
                    memcmp(buffer.data(), stream.data() + position, size) != 0)
                    mismatches.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, mismatches.load());
    reader->CloseFile();
}

TEST_F(ArchiveTestBase, ArchiveAtAnOffsetInALocalFile)
{
    FilesTest::TempFolder folder;
    ArchiveLayout layout;
    layout.nodes = SampleNodes();
    // Filler on both sides uses two different values, so a reader that ignored the start offset or
    // ran beyond the archive would return bytes that do not match the stream.
    Bytes file(777, 0x5A);
    const Bytes archive = BuildArchive(layout);
    file.insert(file.end(), archive.begin(), archive.end());
    file.insert(file.end(), 100, 0xA5);
    const std::string path = folder / "bundle.bin";
    ASSERT_TRUE(WriteAll(path, file));

    ReaderHolder reader;
    // The second argument is where the archive begins in the file. Offsets in the archive count
    // from there, not from the start of the file.
    ASSERT_EQ(reader->Initialize(path.c_str(), 777), 0);
    const Bytes stream = StreamOf(layout.nodes);
    EXPECT_EQ(ReadStream(*reader, stream.size(), 4096), stream);
    reader->CloseFile();
}

TEST_F(ArchiveTestBase, CacheIsSharedAndEmptiedByTheLastClose)
{
    ArchiveLayout layout;
    layout.nodes = SampleNodes();
    layout.blockSize = 512;
    const Bytes stream = StreamOf(layout.nodes);
    ReaderHolder reader;
    ASSERT_EQ(Open(*reader, BuildArchive(layout)), 0);

    std::atomic<int> mismatches{0};
    auto work = [&](uint32_t seed) {
        // With 512-byte blocks, a 700-byte read that is not clipped touches two or three blocks,
        // so each thread moves from one cache entry to the next within a single read.
        std::vector<uint8_t> buffer(700);
        uint32_t state = seed;
        for (int i = 0; i < 200; ++i)
        {
            state = state * 1103515245u + 12345u;
            // Positions reach up to the last byte of the stream, so reads near the end are clipped
            // and the expected count is the smaller of 700 and what remains.
            const uint64_t position = (state >> 8) % stream.size();
            uint64_t got = 0;
            if (!reader->Read(position, buffer.size(), buffer.data(), &got) ||
                got != std::min<uint64_t>(buffer.size(), stream.size() - position) ||
                memcmp(buffer.data(), stream.data() + position, got) != 0)
                ++mismatches;
        }
    };
    std::thread a(work, 1);
    std::thread b(work, 2);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(reader->GetCachedBlockCount(), 0u);
    // A read holds at most one entry at a time: two threads never need more than two.
    EXPECT_LE(reader->GetCachedBlockCount(), 2u);

    // Closing drops the cached blocks, but the reader keeps what Initialize learned. OpenFile
    // alone is then enough to read the whole stream again, filling the cache anew.
    reader->CloseFile();
    EXPECT_EQ(reader->GetCachedBlockCount(), 0u);
    ASSERT_TRUE(reader->OpenFile());
    EXPECT_EQ(ReadStream(*reader, stream.size(), 1000), stream);
    reader->CloseFile();
}

TEST_F(ArchiveTestBase, LegacyRawAndOldFormsReadBack)
{
    const std::vector<TestNode> nodes = {{"a.assets", SampleData(900, 5), 4}, {"b.resS", SampleData(1500, 6), 0}};
    for (uint32_t version : {1u, 3u, 4u})
    {
        ReaderHolder reader;
        ASSERT_EQ(Open(*reader, BuildRawArchive(nodes, version)), 0) << version;
        ASSERT_EQ(reader->GetDirectory().size(), 2u);
        // The expected flags follow the file names: ".assets" counts as a serialized file and
        // ".resS" does not, the same split IsSerializedFileName makes.
        EXPECT_EQ(reader->GetDirectory()[0].flags, uint32_t(kNodeSerializedFile));
        EXPECT_EQ(reader->GetDirectory()[1].flags, 0u);
        const ArchiveNode& node = reader->GetDirectory()[1];
        std::vector<uint8_t> buffer(node.size);
        uint64_t got = 0;
        // A node's offset counts from the start of the uncompressed stream, so it can be passed to
        // Read unchanged.
        ASSERT_TRUE(reader->Read(node.offset, node.size, buffer.data(), &got));
        EXPECT_EQ(buffer, nodes[1].data);
        reader->CloseFile();
    }
    for (bool lz4 : {false, true})
    {
        ReaderHolder reader;
        ASSERT_EQ(Open(*reader, BuildOldArchive(nodes, 400, lz4)), 0);
        ASSERT_EQ(reader->GetDirectory().size(), 2u);
        // Pieces of 250 bytes against blocks of 400 make the second read, bytes 250 to 499, cross
        // a block boundary.
        EXPECT_EQ(ReadStream(*reader, reader->GetUncompressedSize(), 250), StreamOf(nodes));
        reader->CloseFile();
    }
    LogCapture log;
    // This layout is tied to its own version number: the same arrangement labelled 4 or 6 is
    // refused.
    for (uint32_t version : {4u, 6u})
    {
        ReaderHolder reader;
        EXPECT_EQ(Open(*reader, BuildOldArchive(nodes, 400, true, version)), -1);
    }
    // An archive without nodes is valid: it opens and simply has no blocks.
    ReaderHolder empty;
    ASSERT_EQ(Open(*empty, BuildOldArchive({}, 400)), 0);
    EXPECT_TRUE(empty->GetBlocks().empty());
    empty->CloseFile();
}

TEST_F(ArchiveTestBase, LegacyWebArchiveLearnsItsDirectoryWhileReading)
{
    const std::vector<TestNode> nodes = LegacyWebNodes();
    ReaderHolder reader;
    ASSERT_EQ(Open(*reader, BuildLegacyWebArchive()), 0);
    // In this form the directory lies inside the compressed data, so opening succeeds before any
    // node is known. Callers have to read from the start of the stream before they use
    // GetDirectory.
    EXPECT_FALSE(reader->IsDirectoryRead());
    EXPECT_TRUE(reader->HasStreamedCompressedBlocks());

    // Small pieces: the directory comes together from several reads.
    uint8_t piece[10];
    uint64_t got = 0;
    // At most 60 bytes are read, ten at a time, so the reader has to keep partial directory bytes
    // between calls. The loop stops as soon as the directory is complete.
    for (uint64_t at = 0; at < 60 && !reader->IsDirectoryRead(); at += got)
        ASSERT_TRUE(reader->Read(at, sizeof(piece), piece, &got));
    ASSERT_TRUE(reader->IsDirectoryRead());
    ASSERT_EQ(reader->GetDirectory().size(), 2u);
    const ArchiveNode& res = reader->GetDirectory()[1];
    EXPECT_EQ(std::string(res.path.c_str()), "CAB-1.resS");
    std::vector<uint8_t> buffer(res.size);
    // The second node is read before the first on purpose, so the next read has to go back in the
    // stream.
    ASSERT_TRUE(reader->Read(res.offset, res.size, buffer.data(), &got));
    EXPECT_EQ(buffer, nodes[1].data);
    // Backwards inside the streamed block: decoding starts over.
    const ArchiveNode& cab = reader->GetDirectory()[0];
    buffer.resize(cab.size);
    ASSERT_TRUE(reader->Read(cab.offset, cab.size, buffer.data(), &got));
    EXPECT_EQ(buffer, nodes[0].data);
    reader->CloseFile();

    // One read covering the directory gives it at once.
    ReaderHolder whole;
    ASSERT_EQ(Open(*whole, BuildLegacyWebArchive(), "mem:/web2"), 0);
    std::vector<uint8_t> all(whole->GetUncompressedSize());
    ASSERT_TRUE(whole->Read(0, all.size(), all.data(), &got));
    EXPECT_EQ(got, all.size());
    EXPECT_EQ(all, LegacyStream());
    EXPECT_TRUE(whole->IsDirectoryRead());
    EXPECT_EQ(whole->GetDirectory().size(), 2u);
    whole->CloseFile();
}

TEST_F(ArchiveTestBase, LzmaBlocksWholeAndStreamed)
{
    // One block holding the legacy stream, packed with LZMA (the size field removed).
    Bytes lzma(kLegacyWebStream.begin(), kLegacyWebStream.begin() + 5);
    // The first 5 bytes are the LZMA properties and the next 8 the uncompressed size, so the
    // packed data starts at byte 13. Blocks carry their size in the block table and need the
    // properties followed directly by the data.
    lzma.insert(lzma.end(), kLegacyWebStream.begin() + 13, kLegacyWebStream.end());
    const Bytes stream = LegacyStream();
    // The low bits, value 1, select LZMA; 0x40 marks the block as streamed. The same bytes have to
    // decode alike both ways.
    for (uint16_t flags : {uint16_t(1), uint16_t(1 | 0x40)})
    {
        ArchiveLayout layout;
        layout.nodes = {{"blob", stream, 0}};
        layout.rawBlocks = {{uint32_t(stream.size()), uint32_t(lzma.size()), flags}};
        layout.rawPayload = lzma;
        ReaderHolder reader;
        ASSERT_EQ(Open(*reader, BuildArchive(layout)), 0);
        EXPECT_EQ(reader->HasStreamedCompressedBlocks(), (flags & 0x40) != 0);
        EXPECT_EQ(ReadStream(*reader, stream.size(), 700), stream) << flags;
        std::vector<uint8_t> buffer(100);
        uint64_t got = 0;
        // Comes after the whole stream was read, so for the streamed block this is a step
        // backwards.
        ASSERT_TRUE(reader->Read(50, 100, buffer.data(), &got));
        EXPECT_EQ(0, memcmp(buffer.data(), stream.data() + 50, 100));
        reader->CloseFile();
    }
}

// One changed property byte of a legacy web stream announces a 4 GiB LZMA window. The
// window is cut to the block's size, so the archive still reads and nothing large is
// allocated; with a forged block size as well the read fails as a decode error.
TEST_F(ArchiveTestBase, LegacyWebStreamWindowIsBoundByTheBlockSize)
{
    Bytes archive = BuildLegacyWebArchive();
    // The compressed stream is the last thing in the archive, so its start is found by counting
    // back from the end. Byte 0 of the properties stays as it is; bytes 1 to 4 hold the window
    // size.
    const size_t dataAt = archive.size() - kLegacyWebStream.size();
    for (size_t i = 1; i <= 4; ++i)
        archive[dataAt + i] = 0xFF;
    {
        // The probe is declared before the reader, so allocations made while opening are measured
        // too. The limit of 8u << 20 is 8 MiB.
        LargestAllocationProbe probe;
        ReaderHolder reader;
        ASSERT_EQ(Open(*reader, archive), 0);
        EXPECT_EQ(ReadStream(*reader, reader->GetUncompressedSize(), 4096), LegacyStream());
        reader->CloseFile();
        EXPECT_TRUE(probe.StayedBelow(8u << 20)) << probe.GetLargest();
    }
    // The header's uncompressed size: the second u32 of the last size pair.
    const size_t uncompressedAt = dataAt - 12;
    // Guards the computed position: if the header layout changed, this stops the test before it
    // forges some other field.
    ASSERT_EQ(GetU32(archive, uncompressedAt), LegacyStream().size());
    SetU32(archive, uncompressedAt, 0xFFFFFF00u);
    LargestAllocationProbe probe;
    ReaderHolder reader;
    // Opening still succeeds with the forged size, since the block is not decoded until the first
    // read. The failure therefore has to show in Read, and again without a large allocation.
    ASSERT_EQ(Open(*reader, archive, "mem:/forged"), 0);
    std::vector<uint8_t> buffer(4096);
    uint64_t got = 0;
    EXPECT_FALSE(reader->Read(0, buffer.size(), buffer.data(), &got));
    reader->CloseFile();
    EXPECT_TRUE(probe.StayedBelow(8u << 20)) << probe.GetLargest();
}

// ---------------------------------------------------------------------------------------
// Corrupt archives

TEST_F(ArchiveTestBase, TruncatedArchivesNeverReadAsWhole)
{
    ArchiveLayout layout;
    layout.nodes = SampleNodes();
    layout.blocksInfoType = 2;
    const Bytes archive = BuildArchive(layout);
    const Bytes stream = StreamOf(layout.nodes);
    LogCapture log;
    // Cuts at each length below 200, where the metadata starts and a field could be split at any
    // byte, then in steps of 97 to keep the run short. The full length is never reached, so each
    // input really is cut.
    for (size_t length = 0; length < archive.size(); length += (length < 200 ? 1 : 97))
    {
        const Bytes cut(archive.begin(), archive.begin() + length);
        ReaderHolder reader;
        if (Open(*reader, cut) != 0)
            continue;
        // Metadata complete but data missing: reads come back short or fail.
        EXPECT_LT(ReadStream(*reader, stream.size(), 500).size(), stream.size()) << length;
        reader->CloseFile();
    }
}

namespace
{
// Counts are passed apart from the lists, so a record can announce more blocks or nodes than it
// holds. With matching counts the result is well formed. Nodes are named n0, n1 and so on, so
// duplicate names never cause the refusal a test is looking for.
Bytes BlocksInfoOf(uint32_t blockCount, const std::vector<TestBlock>& blocks, uint32_t nodeCount,
                   const std::vector<std::pair<uint64_t, uint64_t>>& extents)
{
    // The record opens with 16 bytes that are left zero here; the block count comes right after
    // them.
    Bytes info(16, 0);
    PutU32(info, blockCount);
    for (const TestBlock& block : blocks)
    {
        PutU32(info, block.uncompressedSize);
        PutU32(info, block.compressedSize);
        PutU16(info, block.flags);
    }
    PutU32(info, nodeCount);
    int n = 0;
    for (const auto& extent : extents)
    {
        PutU64(info, extent.first);
        PutU64(info, extent.second);
        PutU32(info, 0);
        PutString(info, "n" + std::to_string(n++));
    }
    return info;
}

// Writes a version 6 archive around a given blocks info. The info is stored as it is, so both size
// fields hold the same number even when infoType claims a compression. The blocks info follows the
// header directly and the payload follows the info.
Bytes ArchiveOf(const Bytes& info, const Bytes& payload, uint32_t infoType = 0)
{
    Bytes archive;
    PutString(archive, "TalvoFS");
    PutU32(archive, 6);
    PutString(archive, "5.x.x");
    PutString(archive, "5.3.5p8");
    PutU64(archive, 0);
    PutU32(archive, uint32_t(info.size()));
    PutU32(archive, uint32_t(info.size()));
    PutU32(archive, 0x40 | infoType);
    archive.insert(archive.end(), info.begin(), info.end());
    archive.insert(archive.end(), payload.begin(), payload.end());
    return archive;
}
} // namespace

TEST_F(ArchiveTestBase, ForgedMetadataIsRefused)
{
    const Bytes payload(100, 'x');
    const std::vector<TestBlock> oneBlock = {{100, 100, 0}};
    // Announces one node but writes none, so the lines below can append it by hand: offset 0, size
    // 1, flags 0 and a path of 5000 characters before the zero.
    Bytes endlessPath = BlocksInfoOf(1, oneBlock, 1, {});
    PutU64(endlessPath, 0);
    PutU64(endlessPath, 1);
    PutU32(endlessPath, 0);
    endlessPath.insert(endlessPath.end(), 5000, 'p');
    endlessPath.push_back(0);
    struct Case
    {
        const char* name;
        Bytes archive;
    };
    // The node limits are judged against 100 bytes of data. 50 + 51 = 101 is one too many. The
    // wrapping offset is 2^64 - 11, and adding 20 gives 9 in 64 bits, so a check on the plain sum
    // would let it pass. The overlapping pair covers 0 to 59 and 50 to 69.
    const Case cases[] = {
        {"huge block count", ArchiveOf(BlocksInfoOf(0xffffffffu, oneBlock, 0, {}), payload)},
        {"huge node count", ArchiveOf(BlocksInfoOf(1, oneBlock, 0x7fffffffu, {}), payload)},
        {"node past the data", ArchiveOf(BlocksInfoOf(1, oneBlock, 1, {{50, 51}}), payload)},
        {"node offset wraps", ArchiveOf(BlocksInfoOf(1, oneBlock, 1, {{~0ull - 10, 20}}), payload)},
        {"overlapping nodes", ArchiveOf(BlocksInfoOf(1, oneBlock, 2, {{0, 60}, {50, 20}}), payload)},
        {"stored block larger than its bytes", ArchiveOf(BlocksInfoOf(1, {{200, 100, 0}}, 0, {}), payload)},
        {"unknown blocks-info compression", ArchiveOf(BlocksInfoOf(1, oneBlock, 0, {}), payload, 9)},
        {"path without end", ArchiveOf(endlessPath, payload)},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ReaderHolder reader;
        EXPECT_NE(Open(*reader, c.archive), 0) << c.name;
    }
    // Repeats one case outside the loop to check the logged text, which names the path that was
    // given to Initialize.
    LogCapture log;
    ReaderHolder reader;
    EXPECT_EQ(Open(*reader, ArchiveOf(BlocksInfoOf(1, oneBlock, 1, {{50, 51}}), payload)), -1);
    EXPECT_TRUE(log.Has("Unable to read header from archive file: mem:/archive"));
}

TEST_F(ArchiveTestBase, BadBlocksFailTheRead)
{
    const Bytes plain = SampleData(600, 9);
    const Bytes packed = Lz4(plain);
    struct Case
    {
        const char* name;
        TestBlock block;
        Bytes payload;
    };
    const Bytes garbage(packed.size(), 0xF7);
    // Block types here are 1 for LZMA, 2 for LZ4 and 5 for one the reader does not know; 0x40 adds
    // streaming.
    const Case cases[] = {
        {"unknown block type", {600, uint32_t(packed.size()), 5}, packed},
        {"garbage lz4", {600, uint32_t(packed.size()), 2}, garbage},
        {"wrong uncompressed size", {500, uint32_t(packed.size()), 2}, packed},
        {"implausible expansion", {0xfffff000u, uint32_t(packed.size()), 2}, packed},
        // LZMA expands at most about 7000:1: 600 bytes cannot make 256 MiB.
        {"implausible lzma expansion", {0x10000000u, uint32_t(packed.size()), 1}, packed},
        {"lzma without properties", {600, 3, 1}, Bytes{1, 2, 3}},
        {"streamed garbage lzma", {600, uint32_t(packed.size()), 1 | 0x40}, garbage},
    };
    for (const Case& c : cases)
    {
        ArchiveLayout layout;
        // The node is never larger than the block claims, nor than 600 bytes, so the metadata
        // passes its checks and the archive opens. The fault then has to be found by the read.
        layout.nodes = {{"n", Bytes(std::min<uint32_t>(c.block.uncompressedSize, 600), 0), 0}};
        layout.rawBlocks = {c.block};
        layout.rawPayload = c.payload;
        ReaderHolder reader;
        ASSERT_EQ(Open(*reader, BuildArchive(layout)), 0) << c.name;
        std::vector<uint8_t> buffer(700);
        uint64_t got = 12345;
        // Created after the archive is open and the buffer exists, so only what Read itself
        // allocates is measured.
        LargestAllocationProbe probe;
        const bool ok = reader->Read(0, 600, buffer.data(), &got);
        // Refused before anything is allocated for the claimed size.
        EXPECT_TRUE(probe.StayedBelow(8u << 20)) << c.name << ": " << probe.GetLargest();
        // A bad block either fails the read or yields nothing; never made-up bytes.
        EXPECT_TRUE(!ok || got == 0) << c.name;
        if (!ok)
        {
            // A failed read leaves got untouched, so callers must look at the return value before
            // using the count.
            EXPECT_EQ(got, 12345u) << c.name;
        }
        reader->CloseFile();
    }
}

TEST_F(ArchiveTestBase, OldFormOffsetsThatGoBackwardsAreRefused)
{
    const std::vector<TestNode> nodes = {{"a", SampleData(900, 5), 0}};
    Bytes archive = BuildOldArchive(nodes, 400, false);
    // Block count, 4 stream offsets, 4 compressed entries, then the 900 data bytes.
    const size_t blockCountAt = archive.size() - 900 - 4 * 16 - 4 * 8 - 4;
    // The count is big-endian, so its last byte holds the 3. This confirms the position before
    // anything is overwritten.
    ASSERT_EQ(archive[blockCountAt + 3], 3);
    // Skips the 4-byte count and the first 8-byte offset. With the second offset at its highest
    // value, the third is smaller than the one before it.
    const size_t secondOffset = blockCountAt + 4 + 8;
    for (int i = 0; i < 8; ++i)
        archive[secondOffset + i] = 0xff;
    LogCapture log;
    ReaderHolder reader;
    EXPECT_EQ(Open(*reader, archive), -1);
}

// ---------------------------------------------------------------------------------------
// Archive file systems

TEST_F(ArchiveTestBase, ArchiveFileSystemServesNodes)
{
    ArchiveLayout layout;
    layout.nodes = SampleNodes();
    ASSERT_TRUE(WriteAll("mem:/one", BuildArchive(layout)));
    ArchiveFileSystem fs("Data/");
    // The trailing slash given to the constructor is not part of the mount name.
    EXPECT_EQ(std::string(fs.GetMountName().c_str()), "Data");
    ASSERT_TRUE(fs.MountArchive("mem:/one", ""));
    // Mounting the same archive path a second time is refused, as is a path that does not exist.
    EXPECT_FALSE(fs.MountArchive("mem:/one", ""));
    {
        LogCapture log;
        EXPECT_FALSE(fs.MountArchive("mem:/missing", ""));
    }
    EXPECT_TRUE(fs.HasArchives());
    GetFileSystem()->Mount(&fs);

    EXPECT_TRUE(fs.HandlesPath("Data/CAB-a"));
    EXPECT_FALSE(fs.HandlesPath("other/Data/CAB-a"));
    // The mount name has to match a whole path component, so "DataOld" is not taken for "Data"
    // with something after it.
    EXPECT_FALSE(fs.HandlesPath("DataOld/CAB-a"));
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath("Data/CAB-a.resS", kFileRead));
    EXPECT_EQ(file.Size(), 1700u);
    std::vector<uint8_t> buffer(2000);
    uint64_t got = 0;
    ASSERT_TRUE(file.Read(2000, buffer.data(), &got));
    // Asking for 2000 bytes of a 1700-byte node succeeds and returns the node's own bytes only,
    // even though data of other nodes follows it in the stream.
    EXPECT_EQ(got, 1700u);
    EXPECT_EQ(0, memcmp(buffer.data(), layout.nodes[1].data.data(), 1700));
    EXPECT_TRUE(file.Seek(5, kSeekBegin));
    // Relative moves add up: 5 + 10 = 15, and 10 back from the end is 1690. Seeking past the end
    // fails.
    EXPECT_TRUE(file.Seek(10, kSeekCurrent));
    EXPECT_EQ(file.Position(), 15u);
    EXPECT_TRUE(file.Seek(-10, kSeekEnd));
    EXPECT_EQ(file.Position(), 1690u);
    EXPECT_FALSE(file.Seek(1, kSeekEnd));
    EXPECT_FALSE(file.Write(1, buffer.data(), &got));
    file.Close();

    FileAccessor writer;
    EXPECT_FALSE(writer.OpenPath("Data/CAB-a", kFileWrite));
    EXPECT_TRUE(FileEntry("Data/dir").IsDirectory());
    EXPECT_EQ(FileEntry("Data/dir/x").GetLength(), 300u);

    // Returns a marker entry when Enumerate fails, so a missing folder can be told apart from an
    // empty one.
    auto list = [&](const char* path, bool recursive) {
        dynamic_array<FileEntryInfo> listing;
        FileEntry entry(path);
        std::vector<std::string> names;
        if (!fs.Enumerate(entry, listing, recursive, nullptr, 0))
            return std::vector<std::string>{"<failed>"};
        for (const FileEntryInfo& info : listing)
            names.push_back(info.path);
        return names;
    };
    EXPECT_EQ(list("Data/dir", false), (std::vector<std::string>{"Data/dir/x"}));
    // The recursive listing goes below "dir/x" although that node is itself a file with data.
    EXPECT_EQ(list("Data/dir", true), (std::vector<std::string>{"Data/dir/x", "Data/dir/x/y"}));
    EXPECT_EQ(list("Data/nodir", false), (std::vector<std::string>{"<failed>"}));
    EXPECT_EQ(list("Data/", false), (std::vector<std::string>{"Data/CAB-a", "Data/CAB-a.resS", "Data/dir"}));
    // The file system is a local object mounted by address, so it has to be taken out again before
    // the function ends.
    GetFileSystem()->Unmount(&fs);
}

TEST_F(ArchiveTestBase, LaterArchivesWinAndRemovalDropsTheirKeys)
{
    ArchiveLayout first;
    first.nodes = {{"shared", SampleData(100, 1), 0}, {"only-first", SampleData(10, 2), 0}};
    ArchiveLayout second;
    second.nodes = {{"shared", SampleData(50, 3), 0}};
    ReaderHolder a;
    ReaderHolder b;
    ASSERT_EQ(Open(*a, BuildArchive(first), "mem:/a"), 0);
    ASSERT_EQ(Open(*b, BuildArchive(second), "mem:/b"), 0);
    a->CloseFile();
    b->CloseFile();
    ArchiveFileSystem fs("archive:");
    fs.AddArchive(a.reader);
    fs.AddArchive(b.reader);
    FileEntry shared("archive:/shared");
    // Both archives hold "shared", with 100 and 50 bytes; the size shows that the one added last
    // is served.
    EXPECT_EQ(fs.Size(shared), 50u);
    fs.RemoveArchive(b.reader);
    // Removing the later archive drops the key altogether: the entry from the first archive does
    // not come back. Names held only by the first archive are not affected.
    EXPECT_FALSE(fs.Exists(shared));
    FileEntry onlyFirst("archive:/only-first");
    EXPECT_TRUE(fs.Exists(onlyFirst));
    fs.RemoveArchive(a.reader);
    EXPECT_FALSE(fs.HasArchives());
}

TEST_F(ArchiveTestBase, PlayerDataArchiveMountsThroughTheRootHook)
{
    ArchiveLayout layout;
    layout.nodes = SampleNodes();
    ASSERT_TRUE(WriteAll("mem:/data.archive", BuildArchive(layout)));
    FilesTest::TempFolder folder;
    RegisterArchiveFileSystem();
    const bool mounted = GetFileSystem()->MountPlayerDataArchive(folder.Path().c_str(), "mem:/data.archive");
    // Cleared before the result is checked, since a failing ASSERT would return and leave the
    // factory set for the tests that follow.
    SetPlayerDataArchiveFactory(nullptr);
    ASSERT_TRUE(mounted);
    FileAccessor file;
    // Nothing here writes to the folder on disk, so the file can only come from the archive
    // mounted over that path.
    ASSERT_TRUE(file.OpenPath((folder / "CAB-a").c_str(), kFileRead));
    EXPECT_EQ(file.Size(), 2500u);
    file.Close();
}

TEST_F(ArchiveTestBase, AssetBundlePathsFollowTheLoadedBundles)
{
    AssetBundleFileSystem* bundles = GetAssetBundleFileSystem();
    EXPECT_TRUE(bundles->HandlesPath("archive:/CAB-1/CAB-1"));
    EXPECT_FALSE(bundles->HandlesPath("archive:"));
    EXPECT_EQ(std::string(bundles->ToAbsolutePath("CAB-1").c_str()), "archive:/CAB-1");
    // A path that already has the prefix is returned unchanged, so converting twice does no harm.
    EXPECT_EQ(std::string(bundles->ToAbsolutePath("archive:/x").c_str()), "archive:/x");
    EXPECT_EQ(std::string(bundles->GetName()), "ArchiveRedirect");

    ArchiveLayout layout;
    layout.nodes = {{"CAB-1", SampleData(64, 1), 4}};
    ReaderHolder reader;
    ASSERT_EQ(Open(*reader, BuildArchive(layout), "mem:/bundle"), 0);
    reader->CloseFile();
    // The prefix goes in front of the node names, which turns node "CAB-1" into
    // "archive:/CAB-1/CAB-1". It is set before mounting, and the reader is handed over closed.
    reader->SetMountPrefix("CAB-1/");
    ASSERT_TRUE(bundles->MountArchive(reader.reader));
    EXPECT_TRUE(bundles->IsMounted());

    {
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath("archive:/CAB-1/CAB-1", kFileRead));
        EXPECT_EQ(file.Size(), 64u);
        file.Close();
        FileEntry entry("archive:/CAB-1/CAB-1");
        // Locking is not offered for archive entries: the call fails and leaves the reason in the
        // entry.
        EXPECT_FALSE(bundles->Lock(entry, kFileLockShared));
        EXPECT_EQ(entry.GetError(), kFileErrorNotSupported);
    }

    bundles->UnmountArchive(reader.reader);
    EXPECT_FALSE(bundles->IsMounted());
    // With its last archive gone, the file system is no longer chosen as the handler, even for a
    // path it served a moment ago.
    EXPECT_NE(GetFileSystem()->FindHandler("archive:/CAB-1/CAB-1"), bundles);
    // Ends the shared instance, so the bundles pointer must not be used after this.
    DestroyAssetBundleFileSystem();
}

TEST_F(ArchiveTestBase, WrittenRecordsReadBack)
{
    ArchiveStorageHeader header;
    header.size = 12345;
    header.compressedBlocksInfoSize = 10;
    // These sizes do not match what is written below. The record functions work one after another
    // on the accessor and do not need them to agree.
    header.uncompressedBlocksInfoSize = 20;
    header.flags = uint32_t(kArchiveDirectoryWithBlocksInfo) | uint32_t(kCompressionLz4);
    StorageBlocksInfo blocksInfo;
    blocksInfo.blocks.push_back(StorageBlock{100, 60, kCompressionLz4});
    blocksInfo.blocks.push_back(StorageBlock{7, 7, kBlockStreamed});
    ArchiveDirectory directory;
    ArchiveNode node;
    node.offset = 5;
    // More than 32 bits can hold, so a size cut to 32 bits on the way would come back as 0.
    node.size = 1ull << 40;
    node.flags = kNodeDirectory;
    node.path = "some/dir";
    directory.push_back(node);
    {
        FileAccessor out;
        ASSERT_TRUE(out.OpenPath("mem:/records", kFileWrite));
        ASSERT_TRUE(WriteArchiveHeader(out, header));
        ASSERT_TRUE(WriteBlocksInfo(out, blocksInfo));
        ASSERT_TRUE(WriteDirectory(out, directory));
        // The sum is 46 for the header, 20 for the leading 16 bytes and the block count, 10 for
        // each of two blocks, 4 for the node count, then 8 + 8 + 4 + 1 for offset, size, flags and
        // the path's zero, and 8 for "some/dir": 119 in all.
        EXPECT_EQ(out.Position(), header.GetHeaderSize() + 20 + 2 * 10 + 4 + 21 + node.path.size());
        out.Close();
    }
    FileAccessor in;
    ASSERT_TRUE(in.OpenPath("mem:/records", kFileRead));
    ArchiveStorageHeader readHeader;
    // The records have no markers of their own, so they have to be read in the order they were
    // written: signature, header, blocks info, directory. Each call goes on where the last one
    // stopped.
    ASSERT_EQ(ReadArchiveSignature(in, readHeader), 0);
    ASSERT_EQ(ReadArchiveHeader(in, readHeader), 0);
    EXPECT_EQ(readHeader.size, 12345u);
    EXPECT_EQ(readHeader.flags, header.flags);
    EXPECT_EQ(std::string(readHeader.engineVersion.c_str()), "5.3.5p8");
    StorageBlocksInfo readBlocks;
    ASSERT_EQ(ReadBlocksInfo(in, readHeader, readBlocks), 0);
    ASSERT_EQ(readBlocks.blocks.size(), 2u);
    EXPECT_EQ(readBlocks.blocks[0].compressedSize, 60u);
    EXPECT_TRUE(readBlocks.blocks[1].IsStreamed());
    ArchiveDirectory readDirectory;
    ASSERT_EQ(ReadDirectory(in, readHeader, readDirectory), 0);
    ASSERT_EQ(readDirectory.size(), 1u);
    EXPECT_EQ(readDirectory[0].size, 1ull << 40);
    EXPECT_EQ(std::string(readDirectory[0].path.c_str()), "some/dir");
    in.Close();

    struct NameCase
    {
        const char* path;
        bool serialized;
    };
    // A name without an extension counts as serialized. In "dir.d/file" the dot belongs to the
    // folder, so it must not be taken for an extension.
    const NameCase names[] = {{"CAB-1", true},           {"level0.assets", true}, {"a/b.sharedAssets", true},
                              {"CAB-1.resS", false},     {"x.resource", false},   {"dir.d/file", true}};
    for (const NameCase& c : names)
        EXPECT_EQ(IsSerializedFileName(c.path), c.serialized) << c.path;
}
