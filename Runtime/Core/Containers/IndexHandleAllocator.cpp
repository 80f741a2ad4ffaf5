#include "Runtime/Core/Containers/IndexHandleAllocator.h"

IndexHandleAllocator::IndexHandleAllocator(MemoryLabel label) : m_Entries(label), m_NextFree(1)
{
    m_Entries.push_back(kIndexMask);
}

IndexHandleAllocator::~IndexHandleAllocator()
{
    m_NextFree = 0xFFFFFFFF;
}

uint32_t IndexHandleAllocator::Allocate()
{
    uint32_t index = m_NextFree;
    if (index == m_Entries.size())
    {
        // The last index stays unused: its successor would not fit in 24 bits.
        if (index >= kIndexMask)
            return 0;
        m_Entries.push_back((index + 1) & kIndexMask);
    }
    const uint32_t entry = m_Entries[index];
    m_NextFree = entry & kIndexMask;
    const uint32_t generation = ((entry >> kGenerationShift) + 1) & 0xFF;
    m_Entries[index] = index | (generation << kGenerationShift);
    return m_Entries[index];
}

void IndexHandleAllocator::Free(uint32_t handle)
{
    const uint32_t index = handle & kIndexMask;
    // Freeing an index twice would link it into the free list twice and hand it out to two
    // owners; out-of-range indices would write past the table.
    if (index >= m_Entries.size() || !IsInUse(index))
        return;
    m_Entries[index] = (m_Entries[index] & ~kIndexMask) | m_NextFree;
    m_NextFree = index;
}

void IndexHandleAllocator::ReleaseAll()
{
    for (uint32_t index = 1; index < m_Entries.size(); ++index)
    {
        if (IsInUse(index))
            Free(index);
    }
}

bool IndexHandleAllocator::IsValid(uint32_t handle) const
{
    const uint32_t index = handle & kIndexMask;
    return index < m_Entries.size() && m_Entries[index] == handle && index != 0;
}
