#pragma once

#include <cstring>

#include "Runtime/Core/Memory/AllocationHeader.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/BlockMap.h"
#include "Runtime/Core/Memory/ThreadBlockCache.h"
#include "Runtime/Core/Threads/Mutex.h"

// System memory with a header per block and a map of live blocks, so that the
// allocator can tell its own blocks from any other address. Safe for all threads.
// With the thread cache, small blocks come from the calling thread's free lists
// instead (ThreadBlockCache) and the figures add the threads' counters when read.
template <class LLAlloc>
class TalvoDefaultAllocator : public BaseAllocator
{
public:
    static constexpr size_t kBookKeepingPerBlock = 23;
    static_assert(kBookKeepingPerBlock == ThreadBlockCache::kBookKeepingPerBlock);

    explicit TalvoDefaultAllocator(const char* name, bool threadCache = false)
        : BaseAllocator(name), m_Cache(m_AllocatedBytes, m_PeakAllocatedBytes, threadCache)
    {
    }

    // Blocks still live keep their memory (their owners may still read them); the
    // map releases its nodes when it goes.
    ~TalvoDefaultAllocator() override = default;

    bool HasThreadCache() const { return m_Cache.IsEnabled(); }

    void* Allocate(size_t size, int align) override
    {
        size_t alignment = AdjustAlign(align);
        if (m_Cache.IsEnabled() && ThreadBlockCache::Serves(size, alignment))
        {
            if (void* p = m_Cache.Allocate(size))
                return p;
        }
        if (AllocationHeader::RawSizeOverflows(size, alignment))
            return nullptr;
        void* raw = LLAlloc::Malloc(AllocationHeader::RawSize(size, alignment));
        if (raw == nullptr)
            return nullptr;
        void* p = AllocationHeader::Place(raw, size, alignment);
        Mutex::AutoLock lock(m_Mutex);
        if (!m_BlockMap.Insert(p))
        {
            LLAlloc::Free(raw);
            return nullptr;
        }
        RegisterAllocation(size, kBookKeepingPerBlock, !m_Cache.IsEnabled());
        SyncMapBookKeeping();
        m_Cache.NotePeak();
        return p;
    }

    void* Reallocate(void* p, size_t size, int align) override
    {
        if (p == nullptr)
            return Allocate(size, align);
        size_t alignment = AdjustAlign(align);
        if (m_Cache.IsEnabled())
        {
            const ThreadBlockCache::Ownership owner = m_Cache.Owns(p);
            if (owner == ThreadBlockCache::Ownership::NotLive)
                return nullptr;
            if (owner == ThreadBlockCache::Ownership::Live)
                return MoveCachedBlock(p, size, align);
        }
        if (AllocationHeader::RawSizeOverflows(size, alignment))
            return nullptr;
        size_t oldSize = AllocationHeader::Size(p);
        void* oldRaw = AllocationHeader::Raw(p);
        size_t oldOffset = static_cast<char*>(p) - static_cast<char*>(oldRaw);

        Mutex::AutoLock lock(m_Mutex);
        void* raw = LLAlloc::Realloc(oldRaw, AllocationHeader::RawSize(size, alignment));
        if (raw == nullptr)
            return nullptr;
        m_BlockMap.Remove(p);
        // Where the new raw block wants the data may differ from where it landed.
        uintptr_t start = reinterpret_cast<uintptr_t>(raw) + AllocationHeader::kHeaderSize;
        uintptr_t target = (start + alignment - 1) & ~(uintptr_t(alignment) - 1);
        size_t newOffset = target - reinterpret_cast<uintptr_t>(raw);
        if (newOffset != oldOffset)
            std::memmove(static_cast<char*>(raw) + newOffset, static_cast<char*>(raw) + oldOffset, oldSize < size ? oldSize : size);
        void* np = AllocationHeader::Place(raw, size, alignment);
        if (!m_BlockMap.Insert(np))
        {
            // Without a map entry the block cannot be tracked: give it back.
            RegisterDeallocation(oldSize, kBookKeepingPerBlock);
            SyncMapBookKeeping();
            LLAlloc::Free(raw);
            return nullptr;
        }
        AddToFigure(m_AllocatedBytes, size - oldSize);
        AddToFigure(m_ReservedBytes, size - oldSize);
        if (m_Cache.IsEnabled())
            m_Cache.NotePeak();
        else
            UpdatePeak();
        SyncMapBookKeeping();
        return np;
    }

    void Deallocate(void* p) override
    {
        if (p == nullptr)
            return;
        if (m_Cache.IsEnabled() && m_Cache.Free(p) != ThreadBlockCache::Ownership::NotInCache)
            return;
        size_t size = AllocationHeader::Size(p);
        void* raw = AllocationHeader::Raw(p);
        {
            Mutex::AutoLock lock(m_Mutex);
            m_BlockMap.Remove(p);
            RegisterDeallocation(size, kBookKeepingPerBlock);
            SyncMapBookKeeping();
        }
        LLAlloc::Free(raw);
    }

    // Whether the block is ours and its removal from the map are one walk under one
    // hold of the lock; its header is read only once it is known to be ours.
    bool TryDeallocate(void* p) override
    {
        if (p == nullptr)
            return true;
        if (m_Cache.IsEnabled())
        {
            const ThreadBlockCache::Ownership owner = m_Cache.Free(p);
            if (owner != ThreadBlockCache::Ownership::NotInCache)
                return owner == ThreadBlockCache::Ownership::Live;
        }
        void* raw;
        {
            Mutex::AutoLock lock(m_Mutex);
            if (!m_BlockMap.Remove(p))
                return false;
            RegisterDeallocation(AllocationHeader::Size(p), kBookKeepingPerBlock);
            SyncMapBookKeeping();
            raw = AllocationHeader::Raw(p);
        }
        LLAlloc::Free(raw);
        return true;
    }

    bool Contains(const void* p) const override
    {
        if (m_Cache.IsEnabled())
        {
            const ThreadBlockCache::Ownership owner = m_Cache.Owns(p);
            if (owner != ThreadBlockCache::Ownership::NotInCache)
                return owner == ThreadBlockCache::Ownership::Live;
        }
        Mutex::AutoLock lock(m_Mutex);
        return m_BlockMap.Contains(p);
    }

    size_t GetBlockSize(const void* p) const override { return AllocationHeader::Size(p); }

    size_t GetMapBookKeepingBytes() const
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_BlockMap.GetBookKeepingBytes();
    }

    // The cached blocks count as the allocator's other blocks do.
    size_t GetAllocatedMemorySize() const override
    {
        return BaseAllocator::GetAllocatedMemorySize() + static_cast<size_t>(m_Cache.GetTotals().allocated);
    }
    size_t GetReservedMemorySize() const override
    {
        const ThreadBlockCache::Totals totals = m_Cache.GetTotals();
        return BaseAllocator::GetReservedMemorySize() +
               static_cast<size_t>(totals.allocated + totals.blocks * static_cast<int64_t>(kBookKeepingPerBlock));
    }
    size_t GetBookKeepingMemorySize() const override
    {
        return BaseAllocator::GetBookKeepingMemorySize() +
               static_cast<size_t>(m_Cache.GetTotals().blocks * static_cast<int64_t>(kBookKeepingPerBlock));
    }
    int GetNumberOfAllocations() const override
    {
        return BaseAllocator::GetNumberOfAllocations() + static_cast<int>(m_Cache.GetTotals().blocks);
    }
    size_t GetPeakAllocatedMemorySize() const override
    {
        m_Cache.NotePeak();
        return BaseAllocator::GetPeakAllocatedMemorySize();
    }

    void ThreadCleanup() override { m_Cache.ThreadCleanup(); }

private:
    static size_t AdjustAlign(int align)
    {
        // Blocks sit on 16-byte slots of the map.
        return align <= 16 ? 16 : static_cast<size_t>(align);
    }

    // A cached block changes size by moving, within the cache or out of it; the old
    // block stays when no new one can be had.
    void* MoveCachedBlock(void* p, size_t size, int align)
    {
        const size_t oldSize = AllocationHeader::Size(p);
        void* np = Allocate(size, align);
        if (np == nullptr)
            return nullptr;
        std::memcpy(np, p, oldSize < size ? oldSize : size);
        m_Cache.Free(p);
        return np;
    }

    // The map's node bytes are part of the bookkeeping figure.
    void SyncMapBookKeeping()
    {
        size_t nodes = m_BlockMap.GetBookKeepingBytes();
        if (nodes != m_MapBytesCounted)
        {
            AddToFigure(m_BookKeepingBytes, nodes - m_MapBytesCounted);
            m_MapBytesCounted = nodes;
        }
    }

    mutable Mutex m_Mutex;
    BlockMap m_BlockMap;
    size_t m_MapBytesCounted = 0;
    ThreadBlockCache m_Cache;
};

// The allocator of label NewDelete. It tracks its blocks like the default allocator,
// so that asking whether it owns an address never touches foreign memory.
class IphoneNewLabelAllocator : public TalvoDefaultAllocator<LowLevelAllocator>
{
public:
    explicit IphoneNewLabelAllocator(const char* name, bool threadCache = false)
        : TalvoDefaultAllocator<LowLevelAllocator>(name, threadCache)
    {
    }
};
