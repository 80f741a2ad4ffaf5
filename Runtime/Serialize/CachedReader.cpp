#include "Runtime/Serialize/CachedReader.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"

void CachedReader::InitRead(CacheReaderBase& cache, uint64_t start, uint64_t size)
{
    if (m_Locked)
        UnlockCurrent();
    m_Cache = &cache;
    m_BlockSize = cache.GetBlockSize();
    m_RangeStart = start;
    // Saturate so that a hostile size cannot wrap the range around.
    m_RangeEnd = size > UINT64_MAX - start ? UINT64_MAX : start + size;
    m_OutOfRange = false;
    m_Cursor = m_Begin = m_End = nullptr;
    m_BlockIndex = static_cast<int32_t>(start / m_BlockSize);
    LockBlockAt(m_BlockIndex);
    SetPosition(start);
}

uint64_t CachedReader::End()
{
    const uint64_t position = GetPosition();
    if (m_Locked)
        UnlockCurrent();
    m_Cursor = m_Begin = m_End = nullptr;
    m_BlockIndex = -1;
    return position;
}

void CachedReader::LockBlockAt(int32_t index)
{
    m_BlockIndex = index;
    m_Cache->LockBlock(index, m_Begin, m_End);
    m_Locked = m_Begin != nullptr;
    if (!m_Locked)
    {
        m_Begin = m_End = nullptr;
        m_Cursor = nullptr;
        return;
    }
    // Every block ends at the range end at the latest, so that the fast path never
    // hands out bytes of the neighbouring data.
    const uint64_t blockStart = static_cast<uint64_t>(index) * m_BlockSize;
    const uint64_t available = static_cast<uint64_t>(m_End - m_Begin);
    if (m_RangeEnd <= blockStart)
        m_End = m_Begin;
    else if (m_RangeEnd - blockStart < available)
        m_End = m_Begin + (m_RangeEnd - blockStart);
    m_Cursor = m_Begin;
}

void CachedReader::UnlockCurrent()
{
    m_Cache->UnlockBlock(m_BlockIndex);
    m_Locked = false;
}

bool CachedReader::CheckRange(uint64_t position, uint64_t size)
{
    if (m_OutOfRange)
        return false;
    if (m_Cache == nullptr)
    {
        m_OutOfRange = true;
        return false;
    }
    const uint64_t end = size > UINT64_MAX - position ? UINT64_MAX : position + size;
    const bool conditions[3] = {end > m_Cache->GetFileSize(), end > m_RangeEnd, position < m_RangeStart};
    for (bool failed : conditions)
    {
        if (failed)
        {
            ErrorString("The file '" + m_Cache->GetPathName() +
                        "' is corrupted! Remove it and launch talvo again!\n[Position out of bounds!]");
            m_OutOfRange = true;
        }
    }
    return !m_OutOfRange;
}

bool CachedReader::CheckCount(int64_t count, uint64_t elementSize)
{
    if (m_OutOfRange)
        return false;
    const uint64_t position = GetPosition();
    if (count < 0)
    {
        // A negative count can only come from damage; report it like a read past the end.
        CheckRange(position, UINT64_MAX);
        return false;
    }
    // 64-bit product: count is below 2^31 and element sizes are small.
    const uint64_t needed = static_cast<uint64_t>(count) * elementSize;
    if (elementSize != 0 && needed / elementSize != static_cast<uint64_t>(count))
    {
        CheckRange(position, UINT64_MAX);
        return false;
    }
    return CheckRange(position, needed);
}

void CachedReader::SetPosition(uint64_t position)
{
    if (!CheckRange(position, 0))
        return;
    const int32_t index = static_cast<int32_t>(position / m_BlockSize);
    if (index != m_BlockIndex || !m_Locked)
    {
        if (m_Locked)
            UnlockCurrent();
        LockBlockAt(index);
    }
    const uint64_t inBlock = position - static_cast<uint64_t>(index) * m_BlockSize;
    if (m_Locked)
        m_Cursor = m_Begin + inBlock;
    else
    {
        // Past the last block: nothing is locked and the position is kept in the index.
        m_Cursor = m_Begin = m_End = nullptr;
        m_BlockIndex = index;
    }
    // A position at the range end of a block that has been cut there is fine; the
    // cursor may sit at m_End but never beyond it.
    if (m_Locked && m_Cursor > m_End)
    {
        // Only reached when the range ends inside this block and position equals the
        // range end exactly; CheckRange refused everything beyond.
        m_Cursor = m_End;
    }
}

void CachedReader::ReadSlow(void* destination, size_t size)
{
    if (size == 0)
        return;
    char* out = static_cast<char*>(destination);
    uint64_t position = GetPosition();
    if (!CheckRange(position, size))
    {
        std::memset(out, 0, size);
        return;
    }
    size_t remaining = size;
    // Head up to the next block boundary.
    const uint64_t inBlock = position % m_BlockSize;
    if (inBlock != 0)
    {
        const size_t head = static_cast<size_t>(std::min<uint64_t>(remaining, m_BlockSize - inBlock));
        ReadAcrossBlocks(out, head);
        out += head;
        remaining -= head;
        position += head;
    }
    // Whole blocks go straight from the cache into the destination.
    if (remaining > 0)
    {
        const uint64_t limit = std::min<uint64_t>(m_Cache->GetFileSize(), position + remaining);
        const uint64_t whole = limit > position ? (limit - position) / m_BlockSize * m_BlockSize : 0;
        if (whole > 0)
        {
            m_Cache->ReadDirect(out, position, whole);
            out += whole;
            remaining -= static_cast<size_t>(whole);
            position += whole;
            SetPosition(position);
        }
    }
    while (remaining > 0)
    {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(remaining, m_BlockSize));
        ReadAcrossBlocks(out, chunk);
        out += chunk;
        remaining -= chunk;
    }
}

void CachedReader::ReadAcrossBlocks(void* destination, size_t size)
{
    if (size == 0)
        return;
    char* out = static_cast<char*>(destination);
    const uint64_t position = GetPosition();
    if (!CheckRange(position, size))
    {
        std::memset(out, 0, size);
        return;
    }
    SetPosition(position);
    const size_t first = std::min<size_t>(size, static_cast<size_t>(m_End - m_Cursor));
    if (first > 0)
        std::memcpy(out, m_Cursor, first);
    if (first == size)
    {
        m_Cursor += size;
        return;
    }
    SetPosition(position + first);
    const size_t rest = size - first;
    if (!m_Locked || static_cast<size_t>(m_End - m_Cursor) < rest)
    {
        // The cache holds fewer bytes than it announced.
        std::memset(out + first, 0, rest);
        CheckRange(m_Cache->GetFileSize(), 1);
        return;
    }
    std::memcpy(out + first, m_Cursor, rest);
    m_Cursor += rest;
}

void CachedReader::ReadAt(void* destination, size_t size, uint64_t position)
{
    if (m_Locked && position >= static_cast<uint64_t>(m_BlockIndex) * m_BlockSize)
    {
        const uint64_t inBlock = position - static_cast<uint64_t>(m_BlockIndex) * m_BlockSize;
        const uint64_t available = static_cast<uint64_t>(m_End - m_Begin);
        if (inBlock <= available && available - inBlock >= size && position >= m_RangeStart && size != 0)
        {
            m_Cursor = m_Begin + inBlock;
            std::memcpy(destination, m_Cursor, size);
            m_Cursor += size;
            return;
        }
    }
    if (!CheckRange(position, size))
    {
        std::memset(destination, 0, size);
        return;
    }
    SetPosition(position);
    ReadSlow(destination, size);
}

void CachedReader::Skip(int64_t size)
{
    const uint64_t position = GetPosition();
    const uint64_t target = position + static_cast<uint64_t>(size);
    if (m_Locked && target >= static_cast<uint64_t>(m_BlockIndex) * m_BlockSize)
    {
        const uint64_t inBlock = target - static_cast<uint64_t>(m_BlockIndex) * m_BlockSize;
        if (inBlock < static_cast<uint64_t>(m_End - m_Begin))
        {
            m_Cursor = m_Begin + inBlock;
            return;
        }
    }
    SetPosition(target);
}

void CachedReader::Align4Slow()
{
    const uint64_t position = GetPosition();
    uint64_t aligned = (position + 3) & ~uint64_t(3);
    if (aligned == position)
        return;
    // Padding at the very end of a range that stops short of it is not data.
    if (aligned > m_RangeEnd && position <= m_RangeEnd)
        aligned = m_RangeEnd;
    if (m_Locked && aligned - static_cast<uint64_t>(m_BlockIndex) * m_BlockSize <= static_cast<uint64_t>(m_End - m_Begin))
    {
        m_Cursor = m_Begin + (aligned - static_cast<uint64_t>(m_BlockIndex) * m_BlockSize);
        return;
    }
    SetPosition(aligned);
}
