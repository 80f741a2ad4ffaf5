#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

// Last-in first-out bump allocator over one block, owned by one thread. Requests that
// do not fit go to the overflow label; the block grows between frames to cover what
// overflowed. Blocks freed out of order are flagged and their space returns once
// everything above them is freed. Another thread may free a block too: it only sets
// the flag (atomically) and the owner reclaims the space.
class StackAllocator final : public BaseAllocator
{
public:
    static constexpr size_t kHeaderSize = 16;
    // Set in a header word once its block is freed.
    static constexpr uint32_t kFreedFlag = 1;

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
    bool InBlock(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return m_Block != nullptr && c >= m_Block && c < m_Block + m_BlockSize;
    }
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
    // The header word is (size << 1) | freed flag, 8 bytes before the pointer; other
    // threads may set the flag, so it is accessed atomically. Inline: every allocate
    // and free reads it.
    static uint32_t LoadWord(const void* p)
    {
        auto* word = reinterpret_cast<uint32_t*>(const_cast<char*>(static_cast<const char*>(p)) - 8);
        return std::atomic_ref<uint32_t>(*word).load(std::memory_order_acquire);
    }
    static void StoreWord(void* p, uint32_t value)
    {
        auto* word = reinterpret_cast<uint32_t*>(static_cast<char*>(p) - 8);
        std::atomic_ref<uint32_t>(*word).store(value, std::memory_order_release);
    }
    static void* PreviousOf(const void* p)
    {
        void* prev;
        std::memcpy(&prev, static_cast<const char*>(p) - 16, sizeof(prev));
        return prev;
    }
    void PopFreedTops()
    {
        while (m_LastAlloc != nullptr && (LoadWord(m_LastAlloc) & kFreedFlag) != 0)
            m_LastAlloc = static_cast<char*>(PreviousOf(m_LastAlloc));
    }
    void ReleaseFigures(size_t size)
    {
        // Adding the two's complement subtracts.
        AddOwnFigures(0 - size, -1);
    }
    // Only the owner thread writes the base figures (plain stores, no locked
    // instructions on the fast path); frees from other threads count here instead.
    void AddOwnFigures(size_t size, int count)
    {
        const size_t allocated = m_AllocatedBytes.load(std::memory_order_relaxed) + size;
        m_AllocatedBytes.store(allocated, std::memory_order_relaxed);
        m_BookKeepingBytes.store(m_BookKeepingBytes.load(std::memory_order_relaxed) + kHeaderSize * count,
                                 std::memory_order_relaxed);
        m_NumAllocations.store(m_NumAllocations.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
        const size_t live = allocated - m_ForeignFreedBytes.load(std::memory_order_relaxed);
        if (count > 0 && live > m_PeakAllocatedBytes.load(std::memory_order_relaxed))
            m_PeakAllocatedBytes.store(live, std::memory_order_relaxed);
    }

    std::atomic<size_t> m_ForeignFreedBytes{0};
    std::atomic<int> m_ForeignFreedCount{0};

    char* m_Block;
    size_t m_BlockSize;
    MemoryLabel m_OverflowLabel;
    char* m_LastAlloc;
    std::atomic<int64_t> m_OverflowBytes;
    int64_t m_PeakOverflowBytes;
};
