#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

// Lock-free linear allocator over a set of fixed blocks for temporary data that job
// threads create and free. A block is recycled as soon as every allocation in it has
// been freed; requests that find no room go to the TempOverflow label.
class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    static constexpr uint64_t kLiveTag = 0xA11C0DE;
    static constexpr uint64_t kFreedTag = 0xF4EED00;

    ThreadsafeLinearAllocator(int blockSize, int maxBlockCount, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    void FrameMaintenance(bool cleanup) override;

    int GetCurrentBlockIndex() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    int GetBlockCount() const { return m_NumBlocks.load(std::memory_order_acquire); }
    int GetLiveOverflowCount() const { return m_OverflowCount.load(std::memory_order_acquire); }
    int GetFrameSlot() const { return m_FrameSlot.load(std::memory_order_acquire); }
    int GetFrameAllocationCount(int slot) const { return m_FrameCounters[slot & 3].load(std::memory_order_acquire); }

private:
    struct Block
    {
        char* memory;
        std::atomic<int> used;
        std::atomic<int> liveCount;
    };

    // Overflow blocks are listed so that Contains recognises their inner pointers.
    struct OverflowNode
    {
        OverflowNode* prev;
        OverflowNode* next;
        void* ptr;
    };
    static constexpr size_t kOverflowNodeBytes = 32;

    bool ActivateBlock();
    bool Recycle(Block& block, int index);
    void* FinishAllocation(char* memory, size_t size, int align, uint64_t blockIndex, bool overflow);

    Block* m_Blocks;
    std::atomic<int> m_CurrentBlock;
    std::atomic<int> m_NumBlocks;
    std::atomic<int> m_OverflowCount;
    int m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Mutex;
    std::atomic<int> m_FrameSlot;
    std::atomic<int> m_FrameCounters[4];
    mutable Mutex m_OverflowMutex;
    OverflowNode* m_OverflowList;
};
