#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/FileEntry.h"

class ICompressor;

// Writes an archive of the current form: data goes in block by block, nodes name ranges
// of the uncompressed stream, and Finalize writes the blocks info, the directory and the
// header. With the blocks info first the data goes to "<path>.tmp" and is copied behind
// the metadata at the end (the temporary file of an unfinished writer stays on disk).
class ArchiveStorageWriter
{
public:
    static constexpr uint32_t kStreamedBlockSize = 0xFFFFFFFFu;
    static constexpr int32_t kDefaultCompressionLevel = 5;

    ArchiveStorageWriter();
    ~ArchiveStorageWriter();

    ArchiveStorageWriter(const ArchiveStorageWriter&) = delete;
    ArchiveStorageWriter& operator=(const ArchiveStorageWriter&) = delete;

    bool Open(const char* path, bool blocksInfoFirst, bool webSignature);
    // Ends any open block. Chunked blocks cut the data into pieces of blockSize; streamed
    // blocks (blockSize ignored) need a compressor that offers stream contexts, so with
    // the compressors available they can only be stored.
    bool BeginBlock(bool streamed, CompressionType compression, int32_t level, uint32_t blockSize);
    bool Write(const void* data, uint64_t size);
    bool AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size);
    bool Finalize(uint32_t* crc);

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const StorageBlocksInfo& GetBlocksInfo() const { return m_BlocksInfo; }
    const ArchiveDirectory& GetDirectory() const { return m_Directory; }
    uint64_t GetCompressedTotal() const { return m_CompressedTotal; }

private:
    bool EndBlock(bool final);
    bool WriteChunk(const uint8_t* data, size_t size);
    bool CompressStream(const uint8_t* data, size_t size, bool final);
    bool WriteBlocksInfoAndDirectory();
    bool ReserveHeader();
    void ReleaseCompressor();
    void AppendCurrentBlock();
    bool IsBlocksInfoFirst() const { return (m_Header.flags & kArchiveBlocksInfoAtEnd) == 0; }

    EngineString m_Path;
    FileAccessor m_Accessor;
    std::map<EngineString, size_t> m_NodeNames;
    ArchiveStorageHeader m_Header;
    StorageBlocksInfo m_BlocksInfo;
    ArchiveDirectory m_Directory;
    uint64_t m_CompressedTotal;
    uint32_t m_Crc;
    int32_t m_CompressionLevel;
    uint32_t m_BlockSize;
    ICompressor* m_Compressor;
    void* m_StreamContext;
    dynamic_array<uint8_t> m_Pending;
    dynamic_array<uint8_t> m_Output;
    StorageBlock m_CurrentBlock;
    // The flags the block was begun with; a chunk that does not shrink is stored as type 0.
    uint16_t m_BlockFlags;
    bool m_BlockBegun;
    bool m_Opened;
};
