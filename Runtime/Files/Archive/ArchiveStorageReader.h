#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/FileEntry.h"

class MemoryFile;
class MemoryFileData;
class IDecompressor;

// Random access to the uncompressed data stream of an archive that starts at some offset
// in a file (local or in memory). Decompressed blocks stay in a cache shared by every
// thread reading through the reader. Reference-counted; the last Release (label File)
// destroys it.
class ArchiveStorageReader : public ThreadSharedObject
{
public:
    // Block-level statuses.
    enum BlockStatus : int32_t
    {
        kBlockOk = 0,
        kBlockShort = 1,
        kBlockDecodeFailed = -1,
        kBlockReadFailed = -2,
    };

    struct CachedBlock
    {
        uint32_t blockIndex = 0xffffffffu;
        uint32_t windowOffset = 0;
        dynamic_array<uint8_t> data = dynamic_array<uint8_t>(kMemDynamicArray);
        std::atomic<int32_t> users{0};
        std::atomic<int32_t> busy{0};
        uint64_t stamp = 0;
        void* streamContext = nullptr;
        CompressionType contextType = kCompressionNone;
        dynamic_array<uint8_t> input = dynamic_array<uint8_t>(kMemDynamicArray);
        uint32_t inputPosition = 0;
        uint32_t compressedRead = 0;
    };

    ArchiveStorageReader();
    ~ArchiveStorageReader() override;

    // 0 on success (the file stays open with this use counted: end it with CloseFile), -1
    // when the file cannot be opened or is not a supported or sound archive, 1 when the
    // metadata is truncated.
    int32_t Initialize(const char* path, uint64_t offset);
    int32_t Initialize(const FileEntry& entry, uint64_t offset);

    // Counted use of the archive file; every OpenFile is balanced by one CloseFile,
    // whatever its result. The last CloseFile empties the cache.
    bool OpenFile();
    void CloseFile();

    // Copies up to size bytes of the uncompressed stream at position; read receives the
    // count (possibly fewer). False on failure, with read untouched.
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read);

    bool HasStreamedCompressedBlocks() const;

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const dynamic_array<StorageBlock>& GetBlocks() const { return m_BlocksInfo.blocks; }
    const ArchiveDirectory& GetDirectory() const { return m_Directory; }
    bool IsDirectoryRead() const { return m_DirectoryRead.load(std::memory_order_acquire); }
    uint64_t GetUncompressedSize() const;
    const FileEntry& GetFileEntry() const { return m_FileEntry; }

    const EngineString& GetMountPrefix() const { return m_MountPrefix; }
    void SetMountPrefix(const char* prefix) { m_MountPrefix = prefix != nullptr ? prefix : ""; }

    // Entries currently in the block cache.
    size_t GetCachedBlockCount();

private:
    int32_t ReadMetadata(uint64_t offset);
    int32_t ReadCurrentFormBlocksInfo(uint64_t offset);
    bool BuildOffsets();
    bool ValidateDirectory(const ArchiveDirectory& directory) const;

    bool ReadFromBlock(uint32_t block, uint32_t offsetInBlock, uint32_t length, uint8_t* buffer, uint32_t* copied);
    bool ReadRaw(uint64_t offset, uint64_t size, void* buffer, uint64_t* read);
    // needEnd: the end of the bytes the caller copies; a whole block decoded only up to an
    // earlier point does not serve it.
    CachedBlock* FindCachedBlock(uint32_t block, uint32_t offsetInBlock, uint32_t needEnd);
    CachedBlock* AcquireBlock(uint32_t block, uint32_t offsetInBlock, uint32_t needEnd, int32_t* status);
    void AssignBlock(CachedBlock* entry, uint32_t newIndex);
    // Decodes the entry's block up to at least needEnd, or all of it with whole.
    int32_t ReadWholeBlock(CachedBlock* entry, uint32_t needEnd, bool whole);
    int32_t DecodeNextChunk(CachedBlock* entry);
    void ReleaseBlock(CachedBlock* entry);
    void DestroyCachedBlocks();
    IDecompressor* GetDecompressor(CompressionType type);
    void AccumulateDirectoryData(uint64_t position, const void* data, uint64_t count);
    bool TryParseLegacyDirectory(MemoryFileData* data);

    ArchiveStorageHeader m_Header;
    StorageBlocksInfo m_BlocksInfo;
    ArchiveDirectory m_Directory;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_CompressedOffsets;
    MemoryFile* m_DirectoryAccumulator;
    std::atomic<bool> m_DirectoryRead;
    FileEntry m_FileEntry;
    // Open while at least one user holds the file; null otherwise.
    FileAccessor* m_Accessor;
    uint64_t m_DataStart;
    int32_t m_OpenCount;
    Mutex m_FileMutex;
    EngineString m_MountPrefix;
    bool m_SkipLzmaSizeField;
    dynamic_array<CachedBlock*> m_CachedBlocks;
    Mutex m_CacheMutex;
    // One monotonic counter orders the cache entries by last use.
    uint64_t m_StampCounter;
    IDecompressor* m_Decompressors[5];
    Mutex m_DirectoryMutex;
};
