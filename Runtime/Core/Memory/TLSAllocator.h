/*
 * Pairs a thread-local pointer to the caller's own stack with a table of every tracked stack. Work
 * on the caller's own block goes straight to that stack without a lock; other pointers are looked
 * up by address range under the table lock. Until ThreadInitialize has given a thread a stack,
 * Allocate returns null there. ThreadCleanup destroys the stack or, if blocks are live, records it
 * as orphaned, and TryDeallocate on another thread later destroys it with its last block.
 */
#pragma once

#include <atomic>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Mutex.h"

// The allocator of label TempAlloc: forwards to the calling thread's own stack
// allocator. A block freed or resized on another thread than the one that made it is
// handed back to the allocator that owns it. A thread that ends with blocks still
// live leaves its allocator behind until the last of them is freed.
template <class StackT>
class TLSAllocator final : public BaseAllocator
{
public:
    // Stacks of ended threads that still have live blocks count towards this limit too.
    static constexpr int kMaxThreads = 128;

    explicit TLSAllocator(const char* name) : BaseAllocator(name), m_Allocators{}
    {
        // fetch_add returns the earlier count, so the message appears from the second live
        // instance on; construction continues regardless.
        if (s_Instances.fetch_add(1) > 0)
            LogString("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, "", 20,
                      kLogFlagError);
    }

    ~TLSAllocator() override
    {
        Mutex::AutoLock lock(TableMutex());
        // Orphaned stacks keep their table entry, so this loop reaches them as well.
        for (StackT*& entry : m_Allocators)
        {
            if (entry != nullptr)
            {
                DestroyStack(entry);
                entry = nullptr;
            }
        }
        s_Instances.fetch_sub(1);
    }

    void* Allocate(size_t size, int align) override
    {
        StackT* own = t_Allocator;
        return own ? own->Allocate(size, align) : nullptr;
    }

    void* Reallocate(void* p, size_t size, int align) override
    {
        StackT* own = t_Allocator;
        if (p == nullptr)
            return own ? own->Allocate(size, align) : nullptr;
        // The own block is tested first to avoid the lock. A pointer in no stack at all may be an
        // overflow block, which the own stack passes on.
        if (own != nullptr && (own->InBlock(p) || !InAnyBlock(p)))
            return own->Reallocate(p, size, align);
        // Another thread's block: move it into memory of this thread (or of the manager).
        void* np = own ? own->Allocate(size, align) : nullptr;
        if (np == nullptr)
            return nullptr;
        // The size has to be read before the free: that free may destroy an orphaned stack
        // together with the header.
        size_t oldSize = GetBlockSize(p);
        std::memcpy(np, p, oldSize < size ? oldSize : size);
        TryDeallocate(p);
        return np;
    }

    void Deallocate(void* p) override { TryDeallocate(p); }

    bool TryDeallocate(void* p) override
    {
        if (p == nullptr)
            return true;
        StackT* own = t_Allocator;
        if (own != nullptr && own->InBlock(p))
            return own->TryDeallocate(p);
        {
            // Held from the search until after the flag is set, so the stack can be neither
            // destroyed nor given another block in between.
            Mutex::AutoLock lock(TableMutex());
            for (StackT*& entry : m_Allocators)
            {
                if (entry != nullptr && entry != own && entry->InBlock(p))
                {
                    entry->DeallocateFromOtherThread(p);
                    // Takes the table entry by reference and may set it to null, so entry must not
                    // be used afterwards.
                    ReleaseIfOrphanedAndEmpty(entry);
                    return true;
                }
            }
        }
        // Overflow blocks belong to the overflow label's allocator.
        return own != nullptr && own->TryDeallocate(p);
    }

    bool Contains(const void* p) const override
    {
        StackT* own = t_Allocator;
        if (own != nullptr && own->Contains(p))
            return true;
        return InAnyBlock(p);
    }

    size_t GetBlockSize(const void* p) const override
    {
        StackT* own = t_Allocator;
        // InAnyBlock takes and releases the lock itself, which is why it is called before the lock
        // below.
        if (own != nullptr && (own->InBlock(p) || !InAnyBlock(p)))
            return own->GetBlockSize(p);
        Mutex::AutoLock lock(TableMutex());
        for (StackT* entry : m_Allocators)
        {
            if (entry != nullptr && entry->InBlock(p))
                return entry->GetBlockSize(p);
        }
        return own ? own->GetBlockSize(p) : 0;
    }

    bool IsAssigned() const override { return t_Allocator != nullptr; }

    size_t GetAllocatedMemorySize() const override { return Sum(&StackT::GetAllocatedMemorySize); }
    size_t GetReservedMemorySize() const override { return Sum(&StackT::GetReservedMemorySize); }
    size_t GetBookKeepingMemorySize() const override { return Sum(&StackT::GetBookKeepingMemorySize); }

    // Takes ownership of the allocator, which must really be a StackT, as the cast is unchecked.
    // It is deleted with kMemManager later, or at once when the table is full.
    void ThreadInitialize(BaseAllocator* allocator) override
    {
        StackT* stack = static_cast<StackT*>(allocator);
        Mutex::AutoLock lock(TableMutex());
        for (StackT*& entry : m_Allocators)
        {
            if (entry == nullptr)
            {
                entry = stack;
                t_Allocator = stack;
                return;
            }
        }
        // No room to track it: the thread works without a stack of its own.
        DeleteLabelled(stack, kMemManager);
    }

    void ThreadCleanup() override
    {
        StackT* stack = t_Allocator;
        // Cleared first, so from here on this thread's Allocate returns null and its frees go
        // through the table.
        t_Allocator = nullptr;
        if (stack == nullptr)
            return;
        Mutex::AutoLock lock(TableMutex());
        for (StackT*& entry : m_Allocators)
        {
            if (entry == stack)
            {
                // Also reclaims tops that other threads have flagged, so the answer counts only
                // blocks still live. The lock keeps a foreign free from slipping in between this
                // test and the orphan mark.
                if (stack->HasLiveAllocations())
                {
                    // Blocks still in use elsewhere: free the allocator with its last block.
                    MarkOrphaned(stack);
                    return;
                }
                entry = nullptr;
                DestroyStack(stack);
                return;
            }
        }
    }

    void FrameMaintenance(bool cleanup) override
    {
        StackT* own = t_Allocator;
        if (own == nullptr)
            return;
        // Other threads look at the block bounds under the table lock.
        Mutex::AutoLock lock(TableMutex());
        own->FrameMaintenance(cleanup);
    }

    // The calling thread's stack allocator, or null.
    StackT* GetCurrentThreadAllocator() const { return t_Allocator; }
    // Returns false when the thread has no stack or still has live blocks in it.
    bool SetCurrentThreadBlockSize(size_t size)
    {
        StackT* own = t_Allocator;
        if (own == nullptr)
            return false;
        Mutex::AutoLock lock(TableMutex());
        return own->ResizeBlock(size);
    }
    int GetThreadAllocatorCount() const
    {
        Mutex::AutoLock lock(TableMutex());
        int count = 0;
        for (StackT* entry : m_Allocators)
            count += entry != nullptr;
        return count;
    }

private:
    static Mutex& TableMutex()
    {
        // Made on first use; never destroyed, so late frees at exit still find it.
        alignas(Mutex) static unsigned char s_Storage[sizeof(Mutex)];
        // Placement new into static storage means no destructor is registered for exit. The static
        // pointer makes construction happen once, even if several threads arrive together.
        static Mutex* s_Mutex = new (s_Storage) Mutex();
        return *s_Mutex;
    }

    bool InAnyBlock(const void* p) const
    {
        Mutex::AutoLock lock(TableMutex());
        for (StackT* entry : m_Allocators)
        {
            if (entry != nullptr && entry->InBlock(p))
                return true;
        }
        return false;
    }

    // Calls the given getter on each tracked stack, orphaned ones included. The lock keeps the
    // stacks alive; their figures may still change meanwhile.
    size_t Sum(size_t (StackT::*figure)() const) const
    {
        Mutex::AutoLock lock(TableMutex());
        size_t total = 0;
        for (StackT* entry : m_Allocators)
        {
            if (entry != nullptr)
                total += (entry->*figure)();
        }
        return total;
    }

    // A free slot exists whenever this is called: an orphan also holds one of the equally many
    // table entries.
    void MarkOrphaned(StackT* stack)
    {
        for (int i = 0; i < kMaxThreads; ++i)
        {
            if (m_Orphaned[i] == nullptr)
            {
                m_Orphaned[i] = stack;
                return;
            }
        }
    }

    void ReleaseIfOrphanedAndEmpty(StackT*& entry)
    {
        for (int i = 0; i < kMaxThreads; ++i)
        {
            // A stack whose thread is still running is not in this list and is left for its owner
            // to reclaim. For an orphan, popping the chain from this thread is possible because
            // the owner has let go of it and the caller holds the lock.
            if (m_Orphaned[i] == entry && !entry->HasLiveAllocations())
            {
                m_Orphaned[i] = nullptr;
                StackT* stack = entry;
                entry = nullptr;
                DestroyStack(stack);
                return;
            }
        }
    }

    static void DestroyStack(StackT* stack) { DeleteLabelled(stack, kMemManager); }

    // A null entry is a free slot; the table lock guards both arrays.
    StackT* m_Allocators[kMaxThreads];
    StackT* m_Orphaned[kMaxThreads] = {};
    // A thread_local member has to be static, so all instances with the same StackT share it.
    static inline thread_local StackT* t_Allocator = nullptr;
    static inline std::atomic<int> s_Instances{0};
};
