#pragma once

#include <lz4.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"

// Small archive writers for tests: they lay out the container forms byte by byte.
namespace ArchiveTest
{
typedef std::vector<uint8_t> Bytes;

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
inline void PutString(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
inline void SetU32(Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (24 - 8 * i));
}
inline uint32_t GetU32(const Bytes& in, size_t at)
{
    return (uint32_t(in[at]) << 24) | (uint32_t(in[at + 1]) << 16) | (uint32_t(in[at + 2]) << 8) | uint32_t(in[at + 3]);
}

inline Bytes Lz4(const Bytes& input)
{
    Bytes packed(LZ4_compressBound(int(input.size())));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(input.data()),
                                          reinterpret_cast<char*>(packed.data()), int(input.size()),
                                          int(packed.size()));
    packed.resize(size > 0 ? size_t(size) : 0);
    return packed;
}

struct TestNode
{
    std::string path;
    Bytes data;
    uint32_t flags = 4;
};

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
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        bytes[i] = (i % 16) < 10 ? uint8_t('a' + (i / 16 + seed) % 26) : uint8_t(state >> 24);
    }
    return bytes;
}

// The current form ("TalvoFS") and its web-signature variant.
struct ArchiveLayout
{
    std::vector<TestNode> nodes;
    uint32_t blockSize = 1000;
    uint16_t blockType = 2;           // 0 stored, 2 LZ4
    uint32_t blocksInfoType = 0;      // 0 stored, 2 LZ4
    bool blocksInfoAtEnd = false;
    bool webSignature = false;
    uint32_t formatVersion = 6;
    // Blocks used as they are instead of cutting the stream (then blockPayload holds the bytes).
    std::vector<TestBlock> rawBlocks;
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
        for (size_t at = 0; at < stream.size(); at += layout.blockSize)
        {
            Bytes piece(stream.begin() + at, stream.begin() + std::min(stream.size(), at + layout.blockSize));
            Bytes packed = layout.blockType == 2 ? Lz4(piece) : piece;
            uint16_t type = layout.blockType;
            if (packed.size() >= piece.size())
            {
                packed = piece;
                type = 0;
            }
            blocks.push_back({uint32_t(piece.size()), uint32_t(packed.size()), type});
            payload.insert(payload.end(), packed.begin(), packed.end());
        }
    }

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
        PutU64(info, offset);
        PutU64(info, node.data.size());
        PutU32(info, node.flags);
        PutString(info, node.path);
        offset += node.data.size();
    }
    const Bytes packedInfo = layout.blocksInfoType == 2 ? Lz4(info) : info;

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
    const size_t sizeAt = header.size();
    PutU64(header, 0);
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
    for (int i = 0; i < 8; ++i)
        archive[sizeAt + i] = uint8_t(total >> (56 - 8 * i));
    return archive;
}

// The legacy raw form: header, then a stored stream that starts with the directory.
inline Bytes BuildRawArchive(const std::vector<TestNode>& nodes, uint32_t version = 3)
{
    Bytes directory;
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
    PutU32(header, uint32_t(stream.size()));
    PutU32(header, uint32_t(stream.size()));
    if (version >= 2)
        PutU32(header, 0);
    if (version >= 3)
        PutU32(header, 0);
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
    std::vector<uint64_t> uncompressedOffsets{0};
    std::vector<uint64_t> compressedOffsets{0};
    std::vector<uint32_t> types;
    Bytes payload;
    for (size_t at = 0; at < stream.size(); at += blockSize)
    {
        Bytes piece(stream.begin() + at, stream.begin() + std::min(stream.size(), at + blockSize));
        Bytes packed = lz4 ? Lz4(piece) : piece;
        types.push_back(lz4 ? 2 : 0);
        payload.insert(payload.end(), packed.begin(), packed.end());
        uncompressedOffsets.push_back(uncompressedOffsets.back() + piece.size());
        compressedOffsets.push_back(payload.size());
    }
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
    SetU32(archive, dataOffsetAt, uint32_t(archive.size()));
    archive.insert(archive.end(), payload.begin(), payload.end());
    return archive;
}

// Writes bytes to a path through the virtual file system (memory or local).
inline bool WriteAll(const std::string& path, const Bytes& bytes)
{
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileWrite))
        return false;
    uint64_t written = 0;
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
        GetFileSystem()->AcquireMemoryFileSystem();
    }
    ~FileSystemScope() { DestroyFileSystem(); }
    FileSystemScope(const FileSystemScope&) = delete;
    FileSystemScope& operator=(const FileSystemScope&) = delete;
};
} // namespace ArchiveTest
