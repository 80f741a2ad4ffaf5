#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/CacheReader.h"

// A cursor over one byte range of a block cache. It keeps one block locked and copies
// small reads straight out of it; reads that cross a block, or leave the range, take
// the slow path. A read outside the range logs the corruption message once and yields
// zeros from then on, so a damaged stream never reads memory it does not own.
class CachedReader
{
public:
    CachedReader() = default;
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    // Binds the cursor to [start, start + size) of the cache and moves it to start.
    void InitRead(CacheReaderBase& cache, uint64_t start, uint64_t size);
    // The final absolute position; unlocks the block.
    uint64_t End();

    void Read(void* destination, size_t size)
    {
        if (static_cast<size_t>(m_End - m_Cursor) >= size && size != 0)
        {
            std::memcpy(destination, m_Cursor, size);
            m_Cursor += size;
        }
        else
        {
            ReadSlow(destination, size);
        }
    }
    template <class T>
    void Read(T& value)
    {
        Read(&value, sizeof(T));
    }

    // Reads at most one block's worth that may span two blocks.
    void ReadAcrossBlocks(void* destination, size_t size);
    // Reads size bytes at an absolute position and leaves the cursor after them.
    void ReadAt(void* destination, size_t size, uint64_t position);
    template <class T>
    void ReadAt(T& value, uint64_t position)
    {
        ReadAt(&value, sizeof(T), position);
    }

    void Skip(int64_t size);
    void SetPosition(uint64_t position);
    uint64_t GetPosition() const
    {
        return static_cast<uint64_t>(m_Cursor - m_Begin) + static_cast<uint64_t>(m_BlockIndex) * m_BlockSize;
    }
    void Align4()
    {
        // Blocks start at multiples of 4, so the offset in the block decides.
        const size_t offset = static_cast<size_t>(m_Cursor - m_Begin);
        const size_t aligned = (offset + 3) & ~size_t(3);
        if (aligned <= static_cast<size_t>(m_End - m_Begin))
            m_Cursor = m_Begin + aligned;
        else
            Align4Slow();
    }

    // Logs and sets the out-of-range flag when [position, position + size) leaves the
    // range or the cache; false when the flag is (or already was) set.
    bool CheckRange(uint64_t position, uint64_t size);
    // Whether count elements of at least elementSize bytes each can still follow the
    // cursor; when not, the corruption is reported as for a read past the end.
    bool CheckCount(int64_t count, uint64_t elementSize);

    // Whether size bytes from the cursor lie inside the range and the cache, as
    // CheckRange would find, without reporting anything.
    bool CanRead(uint64_t size) const
    {
        if (m_OutOfRange || m_Cache == nullptr)
            return false;
        const uint64_t position = GetPosition();
        const uint64_t end = size > UINT64_MAX - position ? UINT64_MAX : position + size;
        return end <= m_RangeEnd && end <= m_Cache->GetFileSize() && position >= m_RangeStart;
    }

    bool IsOutOfRange() const { return m_OutOfRange; }
    uint64_t GetRangeStart() const { return m_RangeStart; }
    uint64_t GetRangeEnd() const { return m_RangeEnd; }
    // Bytes between the cursor and the end of the range.
    uint64_t GetBytesRemaining() const
    {
        const uint64_t position = GetPosition();
        return position < m_RangeEnd ? m_RangeEnd - position : 0;
    }
    CacheReaderBase* GetCache() const { return m_Cache; }

private:
    void ReadSlow(void* destination, size_t size);
    void Align4Slow();
    void LockBlockAt(int32_t index);
    void UnlockCurrent();

    char* m_Cursor = nullptr;
    char* m_Begin = nullptr;
    char* m_End = nullptr;
    CacheReaderBase* m_Cache = nullptr;
    int32_t m_BlockIndex = -1;
    bool m_Locked = false;
    uint64_t m_BlockSize = 0;
    uint64_t m_RangeStart = 0;
    uint64_t m_RangeEnd = 0;
    bool m_OutOfRange = false;
};
