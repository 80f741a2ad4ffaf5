/*
 * Turns fuzz input into a GI data kind and an in-memory stream, then has the matching parser read
 * it and release the result.
 */
#include "Runtime/GI/Enlighten/Tests/Fuzz/GIDataFilesFuzzTarget.h"

#include <cstring>

#include "Runtime/GI/Enlighten/GIDataFiles.h"

size_t MemoryGeoStream::Read(void* destination, size_t elementSize, size_t count)
{
    const uint64_t n = static_cast<uint64_t>(elementSize) * count;
    // Leaves before the division below, which an elementSize of zero would break.
    if (n == 0)
        return 0;
    // SetPosition accepts positions past the end, so that case is tested first to keep the
    // subtraction from wrapping. An oversized request copies nothing and leaves the position
    // alone.
    if (m_Position > m_Size || n > m_Size - m_Position)
    {
        m_Ok = false;
        const uint64_t left = m_Position < m_Size ? m_Size - m_Position : 0;
        return static_cast<size_t>(left / elementSize);
    }
    std::memcpy(destination, m_Data + m_Position, static_cast<size_t>(n));
    m_Position += n;
    return count;
}

void GIDataFilesFuzzInitialize()
{
}

int GIDataFilesFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const GIDataKind kind = static_cast<GIDataKind>(data[0] % kGIDataKindCount);
    MemoryGeoStream stream(data + 1, size - 1);
    ParseAndReleaseGIData(kind, stream);
    return 0;
}
