#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

// Hands out 32-bit handles: index | generation << 24. The generation of an index advances
// each time it is handed out again, so a stale handle is recognised after its slot was
// reused (until the 8-bit generation wraps). Index 0 is reserved and never handed out.
// Not thread-safe: an allocator belongs to one thread.
class IndexHandleAllocator
{
public:
    static constexpr uint32_t kIndexMask = 0xFFFFFF;
    static constexpr uint32_t kGenerationShift = 24;

    explicit IndexHandleAllocator(MemoryLabel label = kMemDynamicArray);
    ~IndexHandleAllocator();

    IndexHandleAllocator(const IndexHandleAllocator&) = delete;
    IndexHandleAllocator& operator=(const IndexHandleAllocator&) = delete;

    // A fresh handle; 0 when every one of the 2^24 - 1 indices is in use.
    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }

    // Returns the handle's index to the free list (a bare index works the same). Handles
    // that were never handed out or are already free are ignored, so the free list stays a
    // list.
    void Free(uint32_t handle);
    // Frees every index in use, in ascending order.
    void ReleaseAll();

    // True when the handle's index lies inside the table and its entry is the whole handle.
    bool IsValid(uint32_t handle) const;

    uint32_t GetNextFree() const { return m_NextFree; }
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    bool IsInUse(uint32_t index) const { return index != 0 && (m_Entries[index] & kIndexMask) == index; }

    dynamic_array<uint32_t> m_Entries;
    uint32_t m_NextFree;
};
