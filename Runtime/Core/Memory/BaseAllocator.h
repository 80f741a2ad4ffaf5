#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The interface every allocator of the memory manager implements, with the figures
// the memory overview prints. The figures are relaxed atomics: allocators change
// them under their own locks or from their own thread, while the overview may read
// them from anywhere.
class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();

    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, int align) = 0;
    virtual void* Reallocate(void* p, size_t size, int align) = 0;
    virtual void Deallocate(void* p) = 0;
    // Frees the block when this allocator owns it; false leaves it untouched.
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) const = 0;
    // The requested size of a live block.
    virtual size_t GetBlockSize(const void* p) const = 0;
    // Whether the allocator can serve the calling thread.
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_AllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetReservedMemorySize() const { return m_ReservedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetBookKeepingMemorySize() const { return m_BookKeepingBytes.load(std::memory_order_relaxed); }
    virtual int GetNumberOfAllocations() const { return m_NumAllocations.load(std::memory_order_relaxed); }

    virtual void ThreadInitialize(BaseAllocator* /*allocator*/) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    const char* GetName() const { return m_Name; }
    int GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // The figures change only under the owning allocator's lock, or on the one
    // thread that owns it, so a change is a plain load and store: no locked
    // read-modify-write on the hot path, and readers elsewhere still see each
    // figure whole.
    template <class T>
    static void AddToFigure(std::atomic<T>& figure, std::type_identity_t<T> delta)
    {
        figure.store(figure.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }
    // Without updatePeak the caller keeps the peak itself.
    void RegisterAllocation(size_t size, size_t overhead, bool updatePeak = true)
    {
        AddToFigure(m_AllocatedBytes, size);
        AddToFigure(m_BookKeepingBytes, overhead);
        AddToFigure(m_ReservedBytes, size + overhead);
        AddToFigure(m_NumAllocations, 1);
        if (updatePeak)
            UpdatePeak();
    }
    void RegisterDeallocation(size_t size, size_t overhead)
    {
        AddToFigure(m_AllocatedBytes, 0 - size);
        AddToFigure(m_BookKeepingBytes, 0 - overhead);
        AddToFigure(m_ReservedBytes, 0 - (size + overhead));
        AddToFigure(m_NumAllocations, -1);
    }
    void UpdatePeak()
    {
        const size_t allocated = m_AllocatedBytes.load(std::memory_order_relaxed);
        if (allocated > m_PeakAllocatedBytes.load(std::memory_order_relaxed))
            m_PeakAllocatedBytes.store(allocated, std::memory_order_relaxed);
    }

    const char* m_Name;
    int m_AllocatorIdentifier;
    std::atomic<int> m_NumAllocations{0};
    std::atomic<size_t> m_AllocatedBytes{0};
    std::atomic<size_t> m_ReservedBytes{0};
    std::atomic<size_t> m_PeakAllocatedBytes{0};
    std::atomic<size_t> m_BookKeepingBytes{0};
};

// Plain system memory: the policy the heap allocators take for their raw blocks.
struct LowLevelAllocator
{
    static void* Malloc(size_t size);
    static void* Realloc(void* p, size_t size);
    static void Free(void* p);
};
