/*
 * Serves requests from pools first and from separate system blocks when no pool can. Allocate
 * tries the front pool, then for smaller requests the rest of the list, then a new pool, and
 * finally AllocateLarge. Freeing works out the owner from the address: a pool by its memory range,
 * a large block by a search for the exact pointer. A pool is given back as soon as its last block
 * is freed. Pool and large-block records live inside the memory they describe, so they must be
 * unlinked before that memory is released.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/AllocationHeader.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/Tlsf.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

// Pools of a fixed size managed by the two-level segregated-fit allocator, plus
// separate system blocks for requests too large for a pool. Requests below the split
// threshold use the small-pool list, the others the large-pool list; each list keeps
// its most recently successful pool first.
template <class LLAlloc>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    // Sits at the start of the pool's own memory, so it needs no allocation of its own.
    struct PoolElement
    {
        PoolElement* prev;
        PoolElement* next;
        Tlsf::Control* tlsf;
        char* memory;
        // Holds the size actually obtained, which CreatePool may have halved. Being 32 bits wide,
        // it requires pool sizes below 4 GiB.
        uint32_t size;
        // Live blocks in the pool; reaching zero in TryDeallocate destroys it.
        uint32_t allocationCount;
    };

    struct LargeAllocation
    {
        LargeAllocation* next;
        // The pointer to give to LLAlloc::Free. AllocationHeader::Raw on the returned pointer
        // would only lead back to the end of this record.
        void* raw;
        void* returned;
        size_t rawSize;
        size_t size;
    };

    // Rounded up to 16 so that what follows the record is as well aligned as the raw block, up to
    // 16 bytes. With 8-byte pointers both records take 40 bytes and are padded to 48.
    static constexpr size_t kPoolRecordBytes = (sizeof(PoolElement) + 15) & ~size_t(15);
    static constexpr size_t kLargeRecordBytes = (sizeof(LargeAllocation) + 15) & ~size_t(15);
    static constexpr int kLargeAllocationAttempts = 5;

    DynamicHeapAllocator(size_t poolSize, size_t splitThreshold, bool useLocking, const char* name)
        : BaseAllocator(name)
        , m_SplitThreshold(splitThreshold)
        , m_SmallPools(nullptr)
        , m_LargePools(nullptr)
        , m_UseLocking(useLocking)
        , m_PoolSize(poolSize)
        , m_LargeAllocations(nullptr)
    {
    }

    ~DynamicHeapAllocator() override
    {
        Lock lock(*this, true);
        for (PoolElement** list : {&m_SmallPools, &m_LargePools})
        {
            while (*list != nullptr)
            {
                // The next pointer is read before the pool is freed because the record is part of
                // that memory.
                PoolElement* pool = *list;
                *list = pool->next;
                Tlsf::Destroy(pool->tlsf);
                LLAlloc::Free(pool->memory);
            }
        }
    }

    // With a pool size of 1 MiB, 100 KiB may try every pool in its list, 300 KiB tries the front
    // pool and then a new one, 600 KiB tries the front pool and then goes large, and 1200 KiB goes
    // large at once.
    void* Allocate(size_t size, int align) override
    {
        Lock lock(*this, m_UseLocking);
        size_t alignment = align < 16 ? 16 : static_cast<size_t>(align);
        size_t alignedSize;
        if (!RoundedSize(size, alignment, alignedSize))
        {
            LogString("Size overflow in allocator.", 0, "", 107, kLogFlagsError);
            return nullptr;
        }
        // A reference to the member itself, so CreatePool and MoveToFront change the real list
        // head. The choice uses the rounded size.
        PoolElement*& list = alignedSize < m_SplitThreshold ? m_SmallPools : m_LargePools;
        void* p = nullptr;
        PoolElement* pool = nullptr;

        if (size < m_PoolSize && list != nullptr)
        {
            pool = list;
            p = Tlsf::MemAlign(pool->tlsf, alignment, alignedSize);
        }
        // Searches from the tail back to the front. The pool that succeeds becomes the front, so
        // the next request starts with it.
        if (p == nullptr && size < m_PoolSize / 4 && list != nullptr)
        {
            PoolElement* last = list;
            while (last->next != nullptr)
                last = last->next;
            for (pool = last; pool != nullptr; pool = pool->prev)
            {
                p = Tlsf::MemAlign(pool->tlsf, alignment, alignedSize);
                if (p != nullptr)
                {
                    MoveToFront(list, pool);
                    break;
                }
            }
        }
        if (p == nullptr && 2 * size < m_PoolSize)
        {
            pool = CreatePool(list, size);
            if (pool != nullptr)
                p = Tlsf::MemAlign(pool->tlsf, alignment, alignedSize);
        }
        if (p != nullptr)
        {
            pool->allocationCount++;
            // Books the size the pool reports, not the request, so TryDeallocate can subtract the
            // same amount from the block alone.
            AddToFigure(m_AllocatedBytes, Tlsf::BlockSize(p));
            AddToFigure(m_NumAllocations, 1);
            UpdatePeak();
            return p;
        }
        return AllocateLarge(size, alignment);
    }

    // Null p acts as Allocate and size 0 as Deallocate. A pool block is resized in place if
    // possible; a large block is always moved.
    void* Reallocate(void* p, size_t size, int align) override
    {
        if (p == nullptr)
            return Allocate(size, align);
        if (size == 0)
        {
            Deallocate(p);
            return nullptr;
        }
        // Held across the nested Allocate and Deallocate, which take it again when locking is on,
        // so the mutex has to allow repeated locking by one thread.
        Lock lock(*this, m_UseLocking);
        size_t alignment = align < 16 ? 16 : static_cast<size_t>(align);
        size_t oldSize;
        if (PoolElement* pool = FindPool(p))
        {
            oldSize = Tlsf::BlockSize(p);
            size_t alignedSize;
            // Growing in place keeps the address, so the alignment still holds.
            if (RoundedSize(size, alignment, alignedSize) && (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0 &&
                Tlsf::ReallocInPlace(pool->tlsf, p, alignedSize) != nullptr)
            {
                size_t newSize = Tlsf::BlockSize(p);
                // When the block shrinks the difference wraps, and the unsigned addition wraps
                // back: from 128 to 96 bytes the figure falls by 32.
                AddToFigure(m_AllocatedBytes, newSize - oldSize);
                UpdatePeak();
                return p;
            }
        }
        else
        {
            oldSize = AllocationHeader::Size(p);
        }
        // If this fails the old block is still live and the caller keeps it.
        void* np = Allocate(size, align);
        if (np == nullptr)
            return nullptr;
        // Copies no more than both blocks hold.
        std::memcpy(np, p, oldSize < size ? oldSize : size);
        Deallocate(p);
        return np;
    }

    void Deallocate(void* p) override { TryDeallocate(p); }

    // Null counts as handled and returns true; false means that neither a pool nor a large record
    // owns p.
    bool TryDeallocate(void* p) override
    {
        if (p == nullptr)
            return true;
        Lock lock(*this, m_UseLocking);
        if (PoolElement* pool = FindPool(p))
        {
            // The size has to be read while the block is still allocated.
            AddToFigure(m_AllocatedBytes, 0 - Tlsf::BlockSize(p));
            AddToFigure(m_NumAllocations, -1);
            Tlsf::Free(pool->tlsf, p);
            if (--pool->allocationCount == 0)
                DestroyPool(pool);
            return true;
        }
        // link points at the pointer leading to the current record, so removing the first record
        // needs no special case.
        LargeAllocation** link = &m_LargeAllocations;
        while (*link != nullptr)
        {
            LargeAllocation* large = *link;
            if (large->returned == p)
            {
                *link = large->next;
                // Mirrors the figures added in AllocateLarge. All of them are read from the record
                // before its memory is freed.
                AddToFigure(m_ReservedBytes, 0 - large->size);
                AddToFigure(m_AllocatedBytes, 0 - large->size);
                AddToFigure(m_BookKeepingBytes, 0 - (large->rawSize - large->size));
                AddToFigure(m_NumAllocations, -1);
                LLAlloc::Free(large->raw);
                return true;
            }
            link = &large->next;
        }
        return false;
    }

    // Any address in a pool's range after its record counts, even inside a block, while a large
    // block matches only by its exact start.
    bool Contains(const void* p) const override
    {
        Lock lock(*this, m_UseLocking || !IsMainThread());
        return FindPool(p) != nullptr || FindLarge(p) != nullptr;
    }

    // p must be a live block of this allocator: outside the pools its header is read without a
    // search. Pool blocks report the pool's block size, large blocks the requested size.
    size_t GetBlockSize(const void* p) const override
    {
        Lock lock(*this, m_UseLocking || !IsMainThread());
        if (FindPool(p) != nullptr)
            return Tlsf::BlockSize(p);
        return AllocationHeader::Size(p);
    }

    bool CheckIntegrity() override { return CountIntegrityFaults() == 0; }

    // Heap check and walk of every pool; the number of faults found.
    int CountIntegrityFaults()
    {
        Lock lock(*this, true);
        int faults = 0;
        for (PoolElement* list : {m_SmallPools, m_LargePools})
        {
            for (PoolElement* pool = list; pool != nullptr; pool = pool->next)
                faults += Tlsf::Check(pool->tlsf);
        }
        for (PoolElement* list : {m_SmallPools, m_LargePools})
        {
            for (PoolElement* pool = list; pool != nullptr; pool = pool->next)
            {
                faults += Tlsf::CheckPool(pool->tlsf);
                WalkState state{0, 0};
                Tlsf::Walk(pool->tlsf, &CountUsed, &state);
                // The walk counts the used blocks independently, so a mismatch with the stored
                // count is one more fault.
                if (state.used != pool->allocationCount)
                    ++faults;
            }
        }
        return faults;
    }

    int GetPoolCount(bool smallList) const
    {
        Lock lock(*this, true);
        int count = 0;
        for (PoolElement* pool = smallList ? m_SmallPools : m_LargePools; pool != nullptr; pool = pool->next)
            ++count;
        return count;
    }

    int GetLargeAllocationCount() const
    {
        Lock lock(*this, true);
        int count = 0;
        for (LargeAllocation* large = m_LargeAllocations; large != nullptr; large = large->next)
            ++count;
        return count;
    }

    // The size a request reaches the pool with: rounded to the alignment, then to the
    // pool allocator's size class. False on overflow.
    static bool RoundedSize(size_t size, size_t alignment, size_t& out)
    {
        // Past this test, size + alignment - 1 cannot wrap. The mask below needs a power-of-two
        // alignment.
        if (size > SIZE_MAX - alignment)
            return false;
        size_t aligned = (size + alignment - 1) & ~(alignment - 1);
        // Smaller sizes skip the class step, where log2 - 5 would be negative or the leading-zero
        // count undefined.
        if (aligned >= 33)
        {
            int log2 = 63 - __builtin_clzll(aligned);
            // Splits each power of two into 32 steps. A request of 5000 at alignment 16 becomes
            // 5008, then log2 is 12, m is 127 and the result is 5120.
            size_t m = (size_t(1) << (log2 - 5)) - 1;
            if (aligned > SIZE_MAX - m)
                return false;
            aligned = (aligned + m) & ~m;
        }
        out = aligned;
        return true;
    }

private:
    struct WalkState
    {
        uint32_t used;
        uint32_t free;
    };
    static void CountUsed(void*, size_t, bool used, void* userData)
    {
        WalkState* state = static_cast<WalkState*>(userData);
        if (used)
            state->used++;
        else
            state->free++;
    }

    // Scoped lock that does nothing when take is false, so one code path serves locked and
    // unlocked use.
    class Lock
    {
    public:
        Lock(const DynamicHeapAllocator& owner, bool take) : m_Mutex(take ? &owner.m_Mutex : nullptr)
        {
            if (m_Mutex)
                m_Mutex->Lock();
        }
        ~Lock()
        {
            if (m_Mutex)
                m_Mutex->Unlock();
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        Mutex* m_Mutex;
    };

    // The record area is excluded, so a pointer to the record itself is not taken for a block.
    PoolElement* FindPool(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        for (PoolElement* list : {m_SmallPools, m_LargePools})
        {
            for (PoolElement* pool = list; pool != nullptr; pool = pool->next)
            {
                if (c >= pool->memory + kPoolRecordBytes && c < pool->memory + pool->size)
                    return pool;
            }
        }
        return nullptr;
    }

    LargeAllocation* FindLarge(const void* p) const
    {
        for (LargeAllocation* large = m_LargeAllocations; large != nullptr; large = large->next)
        {
            if (large->returned == p)
                return large;
        }
        return nullptr;
    }

    static void MoveToFront(PoolElement*& list, PoolElement* pool)
    {
        if (list == pool)
            return;
        Unlink(list, pool);
        pool->prev = nullptr;
        pool->next = list;
        if (list)
            list->prev = pool;
        list = pool;
    }

    // list must be the list that holds pool: a pool without a predecessor is taken for its head,
    // and the head is rewritten.
    static void Unlink(PoolElement*& list, PoolElement* pool)
    {
        if (pool->prev)
            pool->prev->next = pool->next;
        else
            list = pool->next;
        if (pool->next)
            pool->next->prev = pool->prev;
        pool->prev = pool->next = nullptr;
    }

    // Puts the new pool at the front of list, or returns null and leaves the list unchanged.
    PoolElement* CreatePool(PoolElement*& list, size_t size)
    {
        size_t poolSize = m_PoolSize;
        char* memory = nullptr;
        while (true)
        {
            memory = static_cast<char*>(LLAlloc::Malloc(poolSize));
            if (memory != nullptr)
                break;
            // Retries with half the size while that exceeds twice the request. For 1 MiB from 16
            // MiB pools it tries 16, 8 and 4 MiB, then gives up.
            poolSize /= 2;
            if (poolSize <= 2 * size)
                return nullptr;
        }
        // The record and the pool allocator's control sit at the start of the pool.
        Tlsf::Control* tlsf = Tlsf::Create(memory + kPoolRecordBytes, poolSize - kPoolRecordBytes);
        if (tlsf == nullptr)
        {
            LLAlloc::Free(memory);
            return nullptr;
        }
        PoolElement* pool = reinterpret_cast<PoolElement*>(memory);
        pool->prev = nullptr;
        pool->next = list;
        pool->tlsf = tlsf;
        pool->memory = memory;
        pool->size = static_cast<uint32_t>(poolSize);
        pool->allocationCount = 0;
        if (list)
            list->prev = pool;
        list = pool;
        AddToFigure(m_ReservedBytes, poolSize);
        return pool;
    }

    void DestroyPool(PoolElement* pool)
    {
        // The record does not say which list it is in, so the small list is searched and the large
        // one assumed otherwise.
        PoolElement*& list = IsInList(m_SmallPools, pool) ? m_SmallPools : m_LargePools;
        Unlink(list, pool);
        AddToFigure(m_ReservedBytes, 0 - size_t(pool->size));
        Tlsf::Destroy(pool->tlsf);
        LLAlloc::Free(pool->memory);
    }

    static bool IsInList(PoolElement* list, PoolElement* pool)
    {
        for (; list != nullptr; list = list->next)
        {
            if (list == pool)
                return true;
        }
        return false;
    }

    // The last resort of Allocate; null here means the whole request fails.
    void* AllocateLarge(size_t size, size_t alignment)
    {
        // Passing the record size as part of the alignment makes the one overflow test cover it
        // too.
        if (AllocationHeader::RawSizeOverflows(size, alignment + kLargeRecordBytes))
            return nullptr;
        // For 1000 bytes at alignment 16 with a 48-byte record this is 1000 + 15 + 8 + 48 = 1071.
        // From a 16-byte aligned raw block the caller gets raw + 64.
        size_t rawSize = AllocationHeader::RawSize(size, alignment) + kLargeRecordBytes;
        void* raw = nullptr;
        for (int attempt = 1; attempt <= kLargeAllocationAttempts; ++attempt)
        {
            raw = LLAlloc::Malloc(rawSize);
            if (raw != nullptr)
                break;
            // The wait argument grows from 0.05 to 0.20 over the first four failures; after the
            // fifth there is nothing left to wait for.
            if (attempt < kLargeAllocationAttempts)
            {
                PrintConsole("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
                             attempt, static_cast<unsigned long long>(size));
                Thread::Sleep(attempt * 0.05);
            }
        }
        if (raw == nullptr)
        {
            PrintConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                         static_cast<unsigned long long>(size));
            return nullptr;
        }
        // The record lives at the start of the raw block, the header-aligned block after it.
        LargeAllocation* large = static_cast<LargeAllocation*>(raw);
        void* p = AllocationHeader::Place(static_cast<char*>(raw) + kLargeRecordBytes, size, alignment);
        large->raw = raw;
        large->returned = p;
        large->rawSize = rawSize;
        large->size = size;
        large->next = m_LargeAllocations;
        m_LargeAllocations = large;
        AddToFigure(m_ReservedBytes, size);
        AddToFigure(m_AllocatedBytes, size);
        // Record, header and alignment slack together, 71 bytes for the 1000-byte request above.
        AddToFigure(m_BookKeepingBytes, rawSize - size);
        AddToFigure(m_NumAllocations, 1);
        UpdatePeak();
        return p;
    }

    size_t m_SplitThreshold;
    PoolElement* m_SmallPools;
    PoolElement* m_LargePools;
    // Mutable so that const queries can lock it.
    mutable Mutex m_Mutex;
    bool m_UseLocking;
    // The size first tried for a new pool, and the base for the limits in Allocate.
    size_t m_PoolSize;
    LargeAllocation* m_LargeAllocations;
};
