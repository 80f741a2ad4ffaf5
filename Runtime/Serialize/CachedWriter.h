#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/CacheReader.h"

// A cursor that appends to a block cache, one locked block at a time.
class CachedWriter
{
public:
    CachedWriter() = default;
    CachedWriter(const CachedWriter&) = delete;
    CachedWriter& operator=(const CachedWriter&) = delete;

    void InitWrite(CacheWriterBase& cache);
    // Unlocks the block and tells the cache the final size.
    bool CompleteWriting();

    void Write(const void* source, size_t size)
    {
        // Strictly less: a write that fills the block moves on to the next one.
        if (static_cast<size_t>(m_End - m_Cursor) > size)
        {
            std::memcpy(m_Cursor, source, size);
            m_Cursor += size;
        }
        else
        {
            WriteAcrossBlocks(source, size);
        }
    }
    template <class T>
    void Write(const T& value)
    {
        Write(&value, sizeof(T));
    }
    void WriteAcrossBlocks(const void* source, size_t size);
    void Align4();

    uint64_t GetPosition() const
    {
        return static_cast<uint64_t>(m_Cursor - m_Begin) + static_cast<uint64_t>(m_BlockIndex) * m_BlockSize;
    }
    CacheWriterBase* GetCache() const { return m_Cache; }

private:
    char* m_Cursor = nullptr;
    char* m_Begin = nullptr;
    char* m_End = nullptr;
    int32_t m_BlockIndex = -1;
    CacheWriterBase* m_Cache = nullptr;
    uint64_t m_BlockSize = 0;
};
