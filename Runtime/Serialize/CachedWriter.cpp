/*
 * Keeps one block of the cache locked while bytes are appended, from InitWrite until
 * CompleteWriting, and trades it for the next block as soon as it is full.
 */
#include "Runtime/Serialize/CachedWriter.h"

#include <algorithm>

void CachedWriter::InitWrite(CacheWriterBase& cache)
{
    m_Cache = &cache;
    m_BlockSize = cache.GetBlockSize();
    m_BlockIndex = 0;
    m_Cache->LockBlock(0, m_Begin, m_End);
    m_Cursor = m_Begin;
}

bool CachedWriter::CompleteWriting()
{
    // Taken first, because the position is computed from the pointers and the block index reset
    // below.
    const uint64_t size = GetPosition();
    m_Cache->UnlockBlock(m_BlockIndex);
    m_Cursor = m_Begin = m_End = nullptr;
    const bool ok = m_Cache->FinishWriting(size);
    m_BlockIndex = -1;
    return ok;
}

void CachedWriter::WriteAcrossBlocks(const void* source, size_t size)
{
    const char* in = static_cast<const char*>(source);
    while (size > 0)
    {
        const size_t count = std::min<size_t>(size, static_cast<size_t>(m_End - m_Cursor));
        std::memcpy(m_Cursor, in, count);
        m_Cursor += count;
        in += count;
        size -= count;
        // A block filled to its last byte is exchanged at once, even with nothing left to copy, so
        // the cursor stays short of m_End between writes.
        if (m_Cursor == m_End)
        {
            m_Cache->UnlockBlock(m_BlockIndex);
            ++m_BlockIndex;
            m_Cache->LockBlock(m_BlockIndex, m_Begin, m_End);
            m_Cursor = m_Begin;
        }
    }
}

void CachedWriter::Align4()
{
    static const char kZeros[4] = {0, 0, 0, 0};
    // Position 5 gives 3 bytes of padding; at position 8 the outer mask turns 4 into 0.
    const size_t padding = static_cast<size_t>((4 - (GetPosition() & 3)) & 3);
    if (padding != 0)
        Write(kZeros, padding);
}
