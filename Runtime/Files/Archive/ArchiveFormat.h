#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Files/Compression/Compression.h"

class FileAccessor;

// The archive container: a header, a blocks-info chunk (block table, optionally followed
// by the directory) and the data blocks. Every integer is big-endian; strings are their
// bytes and a NUL. Archive data usually arrives by download, so every reader here checks
// each count, size and offset against what the file really holds.

extern const char* const kArchiveSignature;       // "TalvoFS"
extern const char* const kArchiveWebSignatureText; // "TalvoWeb"
extern const char* const kArchiveRawSignature;    // "TalvoRaw"
extern const char* const kArchiveOldSignature;    // "TalvoArchive"

enum ArchiveFlags : uint32_t
{
    kArchiveCompressionMask = 0x3f,
    kArchiveDirectoryWithBlocksInfo = 0x40,
    kArchiveBlocksInfoAtEnd = 0x80,
    kArchiveWebSignature = 0x100,
};

enum StorageBlockFlags : uint16_t
{
    kBlockCompressionMask = 0x3f,
    kBlockStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t
{
    kNodeDirectory = 1,
    kNodeSerializedFile = 4,
};

// Results of the readers.
enum ArchiveReadResult : int32_t
{
    kArchiveReadOk = 0,
    kArchiveReadShort = 1,        // a read came back short or failed
    kArchiveReadUnsupported = -1, // not a supported (or a malformed) archive
};

constexpr uint32_t kArchiveFormatVersion = 6;
// Longest text field accepted in a header or a node path. Longer texts are malformed.
constexpr uint32_t kArchiveMaxStringLength = 1024;

struct ArchiveStorageHeader
{
    EngineString signature{kArchiveSignature};
    uint32_t formatVersion = kArchiveFormatVersion;
    EngineString versionPattern{"5.x.x"};
    EngineString engineVersion{"5.3.5p8"};
    uint64_t size = 0;
    uint32_t compressedBlocksInfoSize = 0;
    uint32_t uncompressedBlocksInfoSize = 0;
    uint32_t flags = 0;
    // Data offset of the old form ("TalvoArchive"); unused by the other forms.
    uint32_t oldDataOffset = 0;
    // Where the archive starts in its file (not stored). The positions inside the metadata
    // of the older forms are counted from here.
    uint64_t archiveOffset = 0;

    bool IsSignature(const char* text) const;
    bool IsLegacy() const; // "TalvoWeb" (legacy layout) or "TalvoRaw"
    uint64_t GetHeaderSize() const;
    // -1 when the blocks info lies at an end the size field does not give.
    int64_t GetBlocksInfoOffset() const;
    uint64_t GetDataOffset() const;
    uint64_t GetMetadataEnd() const;
    void SetWebSignature();
};

struct StorageBlock
{
    uint32_t uncompressedSize = 0;
    uint32_t compressedSize = 0;
    uint16_t flags = 0;

    CompressionType GetCompressionType() const { return static_cast<CompressionType>(flags & kBlockCompressionMask); }
    bool IsStreamed() const { return (flags & kBlockStreamed) != 0; }
};

struct StorageBlocksInfo
{
    uint8_t hash[16] = {};
    dynamic_array<StorageBlock> blocks{kMemFile};
};

struct ArchiveNode
{
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
    EngineString path;
};

typedef dynamic_array<ArchiveNode> ArchiveDirectory;

int32_t ReadArchiveSignature(FileAccessor& accessor, ArchiveStorageHeader& header);
int32_t ReadArchiveHeader(FileAccessor& accessor, ArchiveStorageHeader& header);
int32_t ReadLegacyHeader(FileAccessor& accessor, ArchiveStorageHeader& header, StorageBlocksInfo& blocksInfo);
int32_t ReadOldArchiveMetadata(FileAccessor& accessor, ArchiveStorageHeader& header, StorageBlocksInfo& blocksInfo,
                               ArchiveDirectory& directory);
int32_t ReadBlocksInfo(FileAccessor& accessor, const ArchiveStorageHeader& header, StorageBlocksInfo& blocksInfo);
int32_t ReadDirectory(FileAccessor& accessor, const ArchiveStorageHeader& header, ArchiveDirectory& directory);
int32_t ReadLegacyDirectory(FileAccessor& accessor, ArchiveDirectory& directory);

bool WriteArchiveHeader(FileAccessor& accessor, const ArchiveStorageHeader& header);
bool WriteBlocksInfo(FileAccessor& accessor, const StorageBlocksInfo& blocksInfo);
bool WriteDirectory(FileAccessor& accessor, const ArchiveDirectory& directory);

// Reads a NUL-terminated text at the current position and tells whether it is one of the
// four signatures.
bool IsArchiveSignature(FileAccessor& accessor);

// Serialized files have no extension or the extension "assets" or "sharedAssets".
bool IsSerializedFileName(const char* path);
