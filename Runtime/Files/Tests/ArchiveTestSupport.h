/*
 * Builds archives in memory for tests, in the current, raw, old and legacy web forms, without
 * using the archive writer. The builders share the Put helpers, which append big-endian numbers
 * and zero-terminated strings, and StreamOf, which joins node contents into the uncompressed
 * stream that node offsets refer to. Fields known only later, such as total or header size, are
 * written as zero and patched once the rest is in place. WriteAll then stores the bytes at a path,
 * which needs a live file system such as the one FileSystemScope sets up.
 */
#pragma once

#include <lz4.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"

// Small archive writers for tests: they lay out the container forms byte by byte.
namespace ArchiveTest
{
typedef std::vector<uint8_t> Bytes;

// Numbers go out high byte first: 0x0102 is appended as 01 02.
inline void PutU16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void PutU32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}
inline void PutU64(Bytes& out, uint64_t v)
{
    PutU32(out, uint32_t(v >> 32));
    PutU32(out, uint32_t(v));
}
// The closing zero is the only end mark, as no length is written; a string takes its size plus one
// byte.
inline void PutString(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
// Overwrites four bytes already in the buffer and does not grow it, so at + 4 must not exceed its
// size. Used to fill in placeholders.
inline void SetU32(Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (24 - 8 * i));
}
inline uint32_t GetU32(const Bytes& in, size_t at)
{
    // Each byte is widened to 32 unsigned bits before the shift; otherwise it would be promoted to
    // int, and a high byte of 0x80 or more would not fit.
    return (uint32_t(in[at]) << 24) | (uint32_t(in[at + 1]) << 16) | (uint32_t(in[at + 2]) << 8) | uint32_t(in[at + 3]);
}

inline Bytes Lz4(const Bytes& input)
{
    // LZ4_compressBound gives the worst-case size, so data that does not shrink still fits. The
    // buffer is cut to the real size afterwards.
    Bytes packed(LZ4_compressBound(int(input.size())));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(input.data()),
                                          reinterpret_cast<char*>(packed.data()), int(input.size()),
                                          int(packed.size()));
    // LZ4_compress_default returns 0 on failure, which becomes an empty result here.
    packed.resize(size > 0 ? size_t(size) : 0);
    return packed;
}

struct TestNode
{
    std::string path;
    Bytes data;
    uint32_t flags = 4;
};

// One entry of the block list. BuildArchive writes flags as they stand, and for the blocks it cuts
// itself they hold just the type, 0 or 2.
struct TestBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
};

// Text-like bytes that LZ4 compresses a little.
inline Bytes SampleData(size_t size, uint32_t seed)
{
    Bytes bytes(size);
    // The seed sets both the noise and the first letter, so different seeds give different
    // contents and the same seed repeats them.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // Each row of 16 bytes is ten copies of one letter and six noise bytes. With seed 0, bytes
        // 0 to 9 are 'a' and bytes 16 to 25 are 'b'; the letters start over after 26 rows.
        bytes[i] = (i % 16) < 10 ? uint8_t('a' + (i / 16 + seed) % 26) : uint8_t(state >> 24);
    }
    return bytes;
}

// The current form ("TalvoFS") and its web-signature variant.
struct ArchiveLayout
{
    // Listed in the directory in this order. Their contents form the data stream unless raw blocks
    // or a raw payload are given.
    std::vector<TestNode> nodes;
    // Must be above zero when a non-empty stream is cut, as the cutting loop advances by it.
    uint32_t blockSize = 1000;
    uint16_t blockType = 2;           // 0 stored, 2 LZ4
    uint32_t blocksInfoType = 0;      // 0 stored, 2 LZ4
    bool blocksInfoAtEnd = false;
    bool webSignature = false;
    // Only the number written in the header; the layout that BuildArchive produces does not change
    // with it.
    uint32_t formatVersion = 6;
    // Blocks used as they are instead of cutting the stream (then blockPayload holds the bytes).
    std::vector<TestBlock> rawBlocks;
    // Filling either this or rawBlocks turns the cutting off. Both are then written unchecked, so
    // a test can describe blocks that do not match the payload or the nodes.
    Bytes rawPayload;
};

// The uncompressed data stream: node contents one after the other.
inline Bytes StreamOf(const std::vector<TestNode>& nodes)
{
    Bytes stream;
    for (const TestNode& node : nodes)
        stream.insert(stream.end(), node.data.begin(), node.data.end());
    return stream;
}

inline Bytes BuildArchive(const ArchiveLayout& layout)
{
    Bytes stream = StreamOf(layout.nodes);
    std::vector<TestBlock> blocks = layout.rawBlocks;
    Bytes payload = layout.rawPayload;
    if (blocks.empty() && payload.empty())
    {
        // A stream of 2500 bytes with block size 1000 gives blocks of 1000, 1000 and 500. An empty
        // stream gives none.
        for (size_t at = 0; at < stream.size(); at += layout.blockSize)
        {
            Bytes piece(stream.begin() + at, stream.begin() + std::min(stream.size(), at + layout.blockSize));
            Bytes packed = layout.blockType == 2 ? Lz4(piece) : piece;
            uint16_t type = layout.blockType;
            // A piece that does not get smaller is stored and marked type 0, so a block of type 2
            // is always smaller than its contents.
            if (packed.size() >= piece.size())
            {
                packed = piece;
                type = 0;
            }
            blocks.push_back({uint32_t(piece.size()), uint32_t(packed.size()), type});
            payload.insert(payload.end(), packed.begin(), packed.end());
        }
    }

    // The info area is 16 zero bytes, the block list and then the node list, each list led by its
    // count.
    Bytes info(16, 0);
    PutU32(info, uint32_t(blocks.size()));
    for (const TestBlock& block : blocks)
    {
        PutU32(info, block.uncompressedSize);
        PutU32(info, block.compressedSize);
        PutU16(info, block.flags);
    }
    PutU32(info, uint32_t(layout.nodes.size()));
    uint64_t offset = 0;
    for (const TestNode& node : layout.nodes)
    {
        // Offsets count uncompressed stream bytes, not file bytes: nodes of 300 and 200 bytes get
        // offsets 0 and 300.
        PutU64(info, offset);
        PutU64(info, node.data.size());
        PutU32(info, node.flags);
        PutString(info, node.path);
        offset += node.data.size();
    }
    const Bytes packedInfo = layout.blocksInfoType == 2 ? Lz4(info) : info;

    // The low bits hold the info area's compression type. LZ4 info at the end of a plain archive
    // gives 2 | 0x40 | 0x80 = 0xC2.
    uint32_t flags = layout.blocksInfoType | 0x40;
    if (layout.blocksInfoAtEnd)
        flags |= 0x80;
    if (layout.webSignature)
        flags |= 0x100;
    Bytes header;
    PutString(header, layout.webSignature ? "TalvoWeb" : "TalvoFS");
    PutU32(header, layout.formatVersion);
    PutString(header, "5.x.x");
    PutString(header, "5.3.5p8");
    // The total size is unknown until the parts are joined. Its place is kept (26 in the plain
    // form, 27 in the web form) and filled in at the end.
    const size_t sizeAt = header.size();
    PutU64(header, 0);
    // The packed size comes before the unpacked one; they are equal when the info is stored.
    PutU32(header, uint32_t(packedInfo.size()));
    PutU32(header, uint32_t(info.size()));
    PutU32(header, flags);
    if (layout.webSignature)
        header.push_back(0); // the web form's header area is one byte longer

    Bytes archive = header;
    if (!layout.blocksInfoAtEnd)
        archive.insert(archive.end(), packedInfo.begin(), packedInfo.end());
    archive.insert(archive.end(), payload.begin(), payload.end());
    if (layout.blocksInfoAtEnd)
        archive.insert(archive.end(), packedInfo.begin(), packedInfo.end());
    const uint64_t total = archive.size();
    // Writes the 64-bit total over the placeholder, high byte first, as PutU64 would have appended
    // it.
    for (int i = 0; i < 8; ++i)
        archive[sizeAt + i] = uint8_t(total >> (56 - 8 * i));
    return archive;
}

// The legacy raw form: header, then a stored stream that starts with the directory.
inline Bytes BuildRawArchive(const std::vector<TestNode>& nodes, uint32_t version = 3)
{
    Bytes directory;
    // The directory's size is needed before it is written, because its offsets count from the
    // start of the stream, directory included. One node "a" gives 4 + 1 + 1 + 8 = 14, so its data
    // starts at 14.
    size_t directorySize = 4;
    for (const TestNode& node : nodes)
        directorySize += node.path.size() + 1 + 8;
    PutU32(directory, uint32_t(nodes.size()));
    uint32_t offset = uint32_t(directorySize);
    for (const TestNode& node : nodes)
    {
        PutString(directory, node.path);
        PutU32(directory, offset);
        PutU32(directory, uint32_t(node.data.size()));
        offset += uint32_t(node.data.size());
    }
    Bytes stream = directory;
    const Bytes body = StreamOf(nodes);
    stream.insert(stream.end(), body.begin(), body.end());

    Bytes header;
    PutString(header, "TalvoRaw");
    PutU32(header, version);
    PutString(header, "5.x.x");
    PutString(header, "5.3.5p8");
    // Later versions only add fields: 20 bytes here from version 4, and one more number each from
    // versions 2 and 3 near the end. The header is 51 bytes for version 1, 59 for version 3 and 79
    // for version 4.
    if (version >= 4)
    {
        header.insert(header.end(), 16, 0);
        PutU32(header, 0);
    }
    PutU32(header, 0);
    const size_t headerSizeAt = header.size();
    PutU32(header, 0);
    PutU32(header, 1);
    PutU32(header, 1);
    // Packed and unpacked size are the same number because the stream is stored;
    // BuildLegacyWebArchive writes two different ones here.
    PutU32(header, uint32_t(stream.size()));
    PutU32(header, uint32_t(stream.size()));
    if (version >= 2)
        PutU32(header, 0);
    if (version >= 3)
        PutU32(header, 0);
    // Must come after the last header field, as the size written is also where the stream begins.
    SetU32(header, headerSizeAt, uint32_t(header.size()));
    Bytes archive = header;
    archive.insert(archive.end(), stream.begin(), stream.end());
    return archive;
}

// The old form ("TalvoArchive") with stored or LZ4 blocks.
inline Bytes BuildOldArchive(const std::vector<TestNode>& nodes, uint32_t blockSize, bool lz4 = true,
                             uint32_t version = 5)
{
    const Bytes stream = StreamOf(nodes);
    // Both offset lists start at 0 and get one entry per block, so they hold one more entry than
    // there are blocks and a block's size is the difference of neighbours. 2500 bytes in blocks of
    // 1000 give 0, 1000, 2000, 2500.
    std::vector<uint64_t> uncompressedOffsets{0};
    std::vector<uint64_t> compressedOffsets{0};
    std::vector<uint32_t> types;
    Bytes payload;
    for (size_t at = 0; at < stream.size(); at += blockSize)
    {
        Bytes piece(stream.begin() + at, stream.begin() + std::min(stream.size(), at + blockSize));
        Bytes packed = lz4 ? Lz4(piece) : piece;
        // Unlike BuildArchive there is no fallback to stored: with lz4 set, a piece that grows is
        // still written packed as type 2.
        types.push_back(lz4 ? 2 : 0);
        payload.insert(payload.end(), packed.begin(), packed.end());
        uncompressedOffsets.push_back(uncompressedOffsets.back() + piece.size());
        compressedOffsets.push_back(payload.size());
    }
    // A closing entry so that types is as long as the offset lists; the table loop below reads one
    // type for each offset.
    types.push_back(0);

    Bytes archive;
    PutString(archive, "TalvoArchive");
    PutU64(archive, 21); // metadata right after this field
    PutU32(archive, version);
    PutString(archive, "5.x.x");
    PutString(archive, "5.3.5p8");
    archive.insert(archive.end(), 16, 0);
    PutU32(archive, 0);
    PutU32(archive, 0);
    const size_t chunkAt = archive.size();
    PutU32(archive, 0);
    // Counts from byte 21 up to and including this field: the field sits at 63, so the value is 67
    // - 21 = 46.
    SetU32(archive, chunkAt, uint32_t(archive.size() - 21));
    const size_t dataOffsetAt = archive.size();
    PutU32(archive, 0);
    PutU32(archive, uint32_t(nodes.size()));
    uint64_t offset = 0;
    for (const TestNode& node : nodes)
    {
        PutU64(archive, offset);
        PutU64(archive, node.data.size());
        PutU32(archive, node.flags);
        PutString(archive, node.path);
        offset += node.data.size();
    }
    // The closing entry is not a block and is taken off. For an empty stream the count is 0 and no
    // tables follow, not even the leading zero offsets.
    const uint32_t blockCount = uint32_t(types.size() - 1);
    PutU32(archive, blockCount);
    if (blockCount != 0)
    {
        for (uint64_t value : uncompressedOffsets)
            PutU64(archive, value);
        for (size_t i = 0; i < compressedOffsets.size(); ++i)
        {
            PutU64(archive, compressedOffsets[i]);
            PutU32(archive, types[i]);
            PutU32(archive, 0);
        }
    }
    // The data offset counts from the start of the file, not from byte 21, and is known only once
    // the node and block tables are in place.
    SetU32(archive, dataOffsetAt, uint32_t(archive.size()));
    archive.insert(archive.end(), payload.begin(), payload.end());
    return archive;
}

// A legacy web archive's LZMA data: 5 property bytes, the 8-byte size field and the
// stream. Unpacked it is a legacy directory of "CAB-1" and "CAB-1.resS" followed by
// their contents (see LegacyWebNodes).
inline const Bytes kLegacyWebStream = {
    0x5d, 0x00, 0x00, 0x01, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x67, 0xfe, 0xe8,
    0xe3, 0xd2, 0x5f, 0x58, 0x57, 0xee, 0x2a, 0x32, 0xb5, 0x2f, 0xf1, 0xbe, 0xc5, 0x14, 0x93, 0xfc, 0x89, 0x2a,
    0x0c, 0xa4, 0xb4, 0xb4, 0xd2, 0xb6, 0x4e, 0x1d, 0x72, 0xcd, 0xd6, 0xe7, 0x6f, 0xff, 0x86, 0x54, 0xb7, 0x5f,
    0x1b, 0x7d, 0xa1, 0xb1, 0xb7, 0x56, 0x75, 0xe2, 0x19, 0xd8, 0xab, 0x83, 0x9d, 0x26, 0x6b, 0x88, 0x39, 0x18,
    0x9a, 0x26, 0xca, 0x06, 0x64, 0x02, 0x87, 0xd2, 0x16, 0x4a, 0xd6, 0xee, 0x43, 0x99, 0x5a, 0xd1, 0x4f, 0x41,
    0x87, 0xd6, 0x88, 0xf4, 0x44, 0x5e, 0xba, 0x58, 0xc4, 0xa5, 0x2b, 0xe5, 0xdc, 0xcf, 0xcb, 0xf7, 0x1f, 0x92,
    0x64, 0x42, 0x7e, 0x6f, 0xbe, 0xd2, 0x5e, 0x83, 0xe9, 0x2e, 0x1c, 0xee, 0x54, 0x3f, 0x5b, 0x25, 0x39, 0x4e,
    0xb5, 0x03, 0xb3, 0x1b, 0xd7, 0x84, 0x34, 0xf3, 0xeb, 0xb2, 0x63, 0x0f, 0xb5, 0xc7, 0x67, 0x9d, 0x72, 0x35,
    0x4e, 0xf3, 0xff, 0x2c, 0xc2, 0xa7, 0x0d, 0x79, 0x64, 0x46, 0xd8, 0xaa, 0x07, 0x90, 0xb6, 0x8c, 0x47, 0xcf,
    0x90, 0x58, 0xe5, 0x34, 0xad, 0xad, 0xe1, 0x9f, 0xf5, 0xde, 0xed, 0x0f, 0x3a, 0x3c, 0xdf, 0xd1, 0xe9, 0x44,
    0x24, 0xe1, 0xb1, 0x67, 0xc8, 0xd8, 0xe9, 0x50, 0xc5, 0x2c, 0x15, 0x2f, 0x16, 0xd1, 0x06, 0xd8, 0xb4, 0xcd,
    0xc9, 0x93, 0x79, 0x87, 0xf8, 0xf7, 0x94, 0xcc, 0xfd, 0xee, 0xcc, 0xb9, 0xa5, 0xd6, 0x51, 0x7a, 0x39, 0x63,
    0x63, 0x88, 0xbd, 0xf3, 0xaf, 0x10, 0x37, 0x32, 0x6d, 0x14, 0x5b, 0x17, 0xc8, 0xf9, 0xed, 0x26, 0x18, 0xa7,
    0x5f, 0xc7, 0x1b, 0x6b, 0x55, 0x5b, 0x67, 0xe9, 0x1a, 0x44, 0x86, 0xc8, 0xd4, 0xfd, 0xa9, 0x69, 0x7b, 0xc6,
    0x4a, 0xff, 0x81, 0x95, 0x01, 0x08, 0x51, 0x0a, 0x01, 0xcd, 0x46, 0x36, 0xd4, 0xf0, 0xaa, 0x63, 0x33, 0xdf,
    0x20, 0x3b, 0x6a, 0xa6, 0xe4, 0x86, 0xa4, 0x20, 0x3f, 0x56, 0x38, 0xe8, 0xce, 0x9b, 0x45, 0x66, 0xd4, 0xae,
    0xa4, 0x24, 0xbb, 0xee, 0xc7, 0xb1, 0xc8, 0xfc, 0xb9, 0x06, 0x59, 0x3a, 0x4d, 0xa2, 0xb8, 0x28, 0x2c, 0x01,
    0xba, 0xe9, 0x12, 0xa6, 0x93, 0xf1, 0x9c, 0x54, 0x76, 0x6f, 0x03, 0xce, 0x62, 0xe8, 0xfe, 0xa1, 0x4c, 0xf1,
    0x23, 0x7d, 0xba, 0x6e, 0x4d, 0xca, 0xf2, 0x78, 0x08, 0x85, 0x31, 0xc8, 0x80, 0xc1, 0xa9, 0xa0, 0x4f, 0x70,
    0xaa, 0xba, 0xd2, 0xd4, 0x3e, 0xa6, 0x24, 0xfa, 0x93, 0x11, 0xc6, 0x38, 0x6c, 0x95, 0x5b, 0xb4, 0x90, 0x4f,
    0xbf, 0x1b, 0xd7, 0x0a, 0x66, 0x7d, 0x7e, 0x11, 0x8d, 0x68, 0x98, 0xb1, 0xf4, 0xb4, 0x1e, 0x47, 0x72, 0x18,
    0x42, 0x5b, 0x90, 0x63, 0xb6, 0x03, 0x6e, 0x76, 0xce, 0x10, 0x95, 0xe0, 0xcb, 0x74, 0x26, 0x62, 0xbb, 0x32,
    0xc1, 0x48, 0x7a, 0x42, 0x63, 0xcd, 0x37, 0xc5, 0x76, 0x48, 0xb9, 0xa9, 0xeb, 0x95, 0x31, 0x2d, 0x2b, 0xac,
    0x79, 0x37, 0x48, 0x9b, 0x92, 0x9c, 0x56, 0x1d, 0x99, 0x02, 0x36, 0x3d, 0x0a, 0x16, 0xcc, 0x6c, 0x48, 0x3c,
    0xcd, 0x47, 0xc3, 0x9e, 0xf8, 0xb7, 0x6b, 0xd3, 0x42, 0xf0, 0x55, 0x60, 0xb4, 0x3d, 0x83, 0xcf, 0x11, 0xfd,
    0x59, 0x8a, 0x37, 0x58, 0x70, 0xb9, 0x3b, 0xdc, 0x2d, 0xe9, 0xb8, 0x61, 0xa8, 0xe9, 0x71, 0xf4, 0xb5, 0xa2,
    0x6a, 0xd4, 0x9e, 0xe1, 0x08, 0xa6, 0x4f, 0x28, 0x48, 0x06, 0x4b, 0x77, 0x8b, 0xb8, 0x78, 0x15, 0xb7, 0x44,
    0x3b, 0x1e, 0xea, 0xc2, 0x3a, 0x84, 0x22, 0xfe, 0xbe, 0xf7, 0xce, 0xaa, 0x62, 0x0e, 0x4c, 0x84, 0x56, 0x75,
    0x54, 0xb6, 0x9f, 0x6a, 0xce, 0xbf, 0xfc, 0x38, 0x25, 0x17};

// Has to produce exactly the bytes that kLegacyWebStream unpacks to, so neither can be changed
// without the other.
inline std::vector<TestNode> LegacyWebNodes()
{
    TestNode first{"CAB-1", {}, 4};
    // Each text is 22 characters long, so the first node holds 150 * 22 = 3300 bytes.
    for (int i = 0; i < 150; ++i)
    {
        char text[32];
        snprintf(text, sizeof(text), "serialized object %03d;", i);
        first.data.insert(first.data.end(), text, text + strlen(text));
    }
    TestNode second{"CAB-1.resS", {}, 0};
    // 251 is prime, so the values run through 251 different bytes before they repeat.
    for (int i = 0; i < 3000; ++i)
        second.data.push_back(uint8_t((i * 37) % 251));
    return {first, second};
}

// The unpacked legacy stream: directory, then the node contents.
inline Bytes LegacyStream()
{
    const std::vector<TestNode> nodes = LegacyWebNodes();
    Bytes bytes;
    // The directory takes 4 bytes for the count, then path, closing zero and two 32-bit numbers
    // per node: 4 + 14 + 19 = 37. The contents start at 37 and 3337, and the stream is 6337 bytes
    // long.
    uint32_t offset = 4;
    for (const TestNode& node : nodes)
        offset += uint32_t(node.path.size() + 9);
    PutU32(bytes, uint32_t(nodes.size()));
    for (const TestNode& node : nodes)
    {
        PutString(bytes, node.path);
        PutU32(bytes, offset);
        PutU32(bytes, uint32_t(node.data.size()));
        offset += uint32_t(node.data.size());
    }
    for (const TestNode& node : nodes)
        bytes.insert(bytes.end(), node.data.begin(), node.data.end());
    return bytes;
}

// Uses the header layout of BuildRawArchive at version 3, 59 bytes long, but with the LZMA data as
// the body.
inline Bytes BuildLegacyWebArchive()
{
    Bytes header;
    PutString(header, "TalvoWeb");
    PutU32(header, 3);
    PutString(header, "5.x.x");
    PutString(header, "5.3.5p8");
    PutU32(header, 0);
    const size_t headerSizeAt = header.size();
    PutU32(header, 0);
    PutU32(header, 1);
    PutU32(header, 1);
    // Packed size first, then the unpacked size, which is taken from LegacyStream rather than from
    // the LZMA data itself.
    PutU32(header, uint32_t(kLegacyWebStream.size()));
    PutU32(header, uint32_t(LegacyStream().size()));
    PutU32(header, 0);
    PutU32(header, 0);
    SetU32(header, headerSizeAt, uint32_t(header.size()));
    Bytes archive = header;
    archive.insert(archive.end(), kLegacyWebStream.begin(), kLegacyWebStream.end());
    return archive;
}

// Writes bytes to a path through the virtual file system (memory or local).
inline bool WriteAll(const std::string& path, const Bytes& bytes)
{
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileWrite))
        return false;
    uint64_t written = 0;
    // Empty input skips the write and succeeds once the file has opened. Otherwise a short write
    // counts as failure, and the file is closed in both cases.
    const bool ok = bytes.empty() || (file.Write(bytes.size(), bytes.data(), &written) && written == bytes.size());
    file.Close();
    return ok;
}

// The root file system with memory files, for the lifetime of a test.
class FileSystemScope
{
public:
    FileSystemScope()
    {
        RegisterMemoryFileSystem();
        CreateFileSystem();
        SetMemoryFileSystemFactory(nullptr);
        // Has to follow CreateFileSystem, since it is called on the file system made there.
        GetFileSystem()->AcquireMemoryFileSystem();
    }
    // Takes down the global file system, so accessors should be closed before the scope ends and
    // two scopes must not overlap.
    ~FileSystemScope() { DestroyFileSystem(); }
    // Copying is ruled out because the copy's destructor would destroy the one global file system
    // a second time.
    FileSystemScope(const FileSystemScope&) = delete;
    FileSystemScope& operator=(const FileSystemScope&) = delete;
};
} // namespace ArchiveTest
