#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Strings/EngineString.h"

// A source of fixed-size blocks of one stream (a file or memory). Cursors lock one block
// at a time and copy out of it.
class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;
    // Copies size bytes at an absolute position, bypassing any block buffer.
    virtual void ReadDirect(void* destination, uint64_t position, uint64_t size) = 0;
    // Makes one block readable. A block past the end of the stream yields begin == end.
    virtual void LockBlock(int32_t blockIndex, char*& begin, char*& end) = 0;
    virtual void UnlockBlock(int32_t blockIndex) = 0;
    virtual uint64_t GetBlockSize() const = 0;
    virtual EngineString GetPathName() const = 0;
    virtual uint64_t GetFileSize() const = 0;
    // The stream as one contiguous block, when the cache has one.
    virtual const void* GetAddressOfMemory();
};

// A sink of fixed-size blocks.
class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;
    // Records the final byte count.
    virtual bool FinishWriting(uint64_t size) = 0;
    // Whether the cache writes to a file that other readers may see while it is
    // written; no writer here does.
    virtual bool IsFileBacked() const { return false; }
    virtual void LockBlock(int32_t blockIndex, char*& begin, char*& end) = 0;
    virtual void UnlockBlock(int32_t blockIndex) = 0;
    virtual uint64_t GetBlockSize() const = 0;
    virtual EngineString GetPathName() const = 0;
    virtual uint64_t GetFileSize() const = 0;
    virtual void* GetAddressOfMemory();
};

// Blocks that live in memory owned by someone else (a block writer's list, or one
// contiguous buffer cut into blocks).
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    // blocks[i] holds bytes [i * blockSize, min((i + 1) * blockSize, size)).
    MemoryCacherReadBlocks(char* const* blocks, uint64_t size, uint64_t blockSize);

    void ReadDirect(void* destination, uint64_t position, uint64_t size) override;
    void LockBlock(int32_t blockIndex, char*& begin, char*& end) override;
    void UnlockBlock(int32_t) override {}
    uint64_t GetBlockSize() const override { return m_BlockSize; }
    EngineString GetPathName() const override { return EngineString("none"); }
    uint64_t GetFileSize() const override { return m_Size; }
    const void* GetAddressOfMemory() override { return m_Blocks != nullptr ? m_Blocks[0] : nullptr; }

private:
    char* const* m_Blocks;
    uint64_t m_Size;
    uint64_t m_BlockSize;
};

// One contiguous buffer read through the block interface. The buffer is not owned and
// not copied; the block size must be a multiple of 4.
class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr uint64_t kDefaultBlockSize = 4096;

    MemoryCacheReader(const void* data, uint64_t size, uint64_t blockSize = kDefaultBlockSize);

    void ReadDirect(void* destination, uint64_t position, uint64_t size) override;
    void LockBlock(int32_t blockIndex, char*& begin, char*& end) override;
    void UnlockBlock(int32_t) override {}
    uint64_t GetBlockSize() const override { return m_BlockSize; }
    EngineString GetPathName() const override { return EngineString("none"); }
    uint64_t GetFileSize() const override { return m_Size; }
    const void* GetAddressOfMemory() override { return m_Data; }

private:
    char* m_Data;
    uint64_t m_Size;
    uint64_t m_BlockSize;
};

// Writes into 256-byte blocks it owns, allocated under its label.
class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    explicit BlockMemoryCacheWriter(MemoryLabel label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    bool FinishWriting(uint64_t size) override;
    void LockBlock(int32_t blockIndex, char*& begin, char*& end) override;
    void UnlockBlock(int32_t blockIndex) override;
    uint64_t GetBlockSize() const override { return kBlockSize; }
    EngineString GetPathName() const override { return EngineString("MemoryStream"); }
    uint64_t GetFileSize() const override { return m_Size; }

    char* const* GetBlocks() const { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int32_t GetLockCount() const { return m_LockCount; }
    // The written bytes in one piece.
    void CopyTo(dynamic_array<uint8_t>& out) const;

private:
    uint64_t m_Size;
    int32_t m_LockCount;
    MemoryLabel m_Label;
    dynamic_array<char*> m_Blocks;
};
