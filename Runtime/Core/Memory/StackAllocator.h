#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

// Last-in first-out bump allocator over one block, owned by one thread. Requests that
// do not fit go to the overflow label; the block grows between frames to cover what
// overflowed. Blocks freed out of order are flagged and their space returns once
// everything above them is freed. Another thread may free a block too: it only sets
// the flag (atomically) and the owner reclaims the space.
class StackAllocator : public BaseAllocator
{
public:
    static constexpr size_t kHeaderSize = 16;

    StackAllocator(size_t blockSize, MemoryLabel overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    void FrameMaintenance(bool cleanup) override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;
    int GetNumberOfAllocations() const override;

    // Whether p lies inside this allocator's block (not its overflow).
    bool InBlock(const void* p) const;
    // A free from a thread other than the owner: flags the block, nothing else.
    void DeallocateFromOtherThread(void* p);
    // Whether a block in the stack is still live (after reclaiming flagged tops).
    bool HasLiveAllocations() const;
    // Resizes the block; only while nothing is allocated from it.
    bool ResizeBlock(size_t newSize);

    size_t GetStackBlockSize() const { return m_BlockSize; }
    MemoryLabel GetOverflowLabel() const { return m_OverflowLabel; }
    int64_t GetOverflowBytes() const { return m_OverflowBytes.load(std::memory_order_relaxed); }
    int64_t GetPeakOverflowBytes() const { return m_PeakOverflowBytes; }
    const void* GetLastAllocation() const { return m_LastAlloc; }

private:
    BaseAllocator* OverflowAllocator() const;
    static uint32_t LoadWord(const void* p);
    static void StoreWord(void* p, uint32_t word);
    static void* PreviousOf(const void* p);
    void PopFreedTops();
    void ReleaseFigures(size_t size);
    // Only the owner thread writes the base figures (plain stores, no locked
    // instructions on the fast path); frees from other threads count here instead.
    void AddOwnFigures(size_t size, int count);

    std::atomic<size_t> m_ForeignFreedBytes{0};
    std::atomic<int> m_ForeignFreedCount{0};

    char* m_Block;
    size_t m_BlockSize;
    MemoryLabel m_OverflowLabel;
    char* m_LastAlloc;
    std::atomic<int64_t> m_OverflowBytes;
    int64_t m_PeakOverflowBytes;
};
