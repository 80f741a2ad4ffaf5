#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

// Hands out blocks of one fixed size from large "bubbles" obtained from the memory
// manager; free blocks form a list threaded through their first word, so
// allocation and release are a pointer swap each. Bubbles are kept until the pool
// is destroyed. A pool takes no lock: one thread at a time.
class MemoryPool
{
public:
    // threadSafe and name are accepted for the callers' benefit and not stored.
    // The block size is at least 8 (room for the free-list link); the bubble size is
    // rounded up to a multiple of 4096 and to at least one block.
    MemoryPool(bool threadSafe, const char* name, int blockSize, int bubbleSize, MemoryLabel label, int alignment = 16);
    ~MemoryPool();

    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // A block, or null when size exceeds the block size or memory ran out.
    void* Allocate(size_t size);
    void* Allocate() { return Allocate(static_cast<size_t>(m_BlockSize)); }

    // Returns a block to the pool. Null is ignored; a pointer that is not the start
    // of one of this pool's blocks is refused with an error and left alone.
    void Deallocate(void* block);

    // Whether p is the start of a block of one of this pool's bubbles.
    bool OwnsBlock(const void* p) const;

    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }
    MemoryLabel GetMemoryLabel() const { return m_Label; }
    void SetAllowGrowth(bool allow) { m_MayGrow = allow; }

private:
    void AddBubble();

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    // Sorted by address, so that Deallocate can check membership by binary search.
    dynamic_array<char*> m_Bubbles;
    void* m_FreeHead;
    bool m_MayGrow;
    int m_Alignment;
    MemoryLabel m_Label;
};

// Adds a pool (made with TALVO_NEW(MemoryPool, kMemPoolAlloc)) to the global
// list, which owns it from then on: the start-up
// registry's clean-up destroys every registered pool. Main thread.
void RegisterMemoryPool(MemoryPool* pool);

// The clean-up step itself (also for tests): destroys and frees every registered
// pool and the list.
void DestroyRegisteredMemoryPools();
size_t GetRegisteredMemoryPoolCount();
