/*
 * Serves requests by advancing one position through the last block of a linked chain. When a
 * request does not fit, a new block is appended and the rest of the old one stays unused. Blocks
 * are not moved or resized, so returned pointers hold until FreeAllBlocks releases the whole
 * chain.
 */
#include "Runtime/Animation/Clips/ChainedAllocator.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace pelorin
{
namespace memory
{
namespace
{
constexpr size_t kBlockAlignment = 16;

// Works only for powers of two, since the mask clears the low bits: 0x1009 aligned to 16 gives
// 0x1010, and an aligned address is returned unchanged.
char* AlignUp(char* pointer, size_t alignment)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    return reinterpret_cast<char*>((value + alignment - 1) & ~(uintptr_t(alignment) - 1));
}
} // namespace

ChainedAllocator::Block* ChainedAllocator::NewBlock(size_t capacity)
{
    // Header, up to 15 bytes to align the data, then the data.
    if (capacity > SIZE_MAX - sizeof(Block) - kBlockAlignment)
        return nullptr;
    void* memory = TALVO_MALLOC_ALIGNED(kMemAnimation, sizeof(Block) + kBlockAlignment - 1 + capacity, kBlockAlignment);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->dataStart = AlignUp(reinterpret_cast<char*>(block + 1), kBlockAlignment);
    block->capacity = capacity;
    return block;
}

void ChainedAllocator::AppendBlock(Block* block)
{
    if (m_Last != nullptr)
        m_Last->next = block;
    else
        m_First = block;
    m_Last = block;
    m_Current = block->dataStart;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_Last == nullptr)
    {
        Block* block = NewBlock(m_DefaultBlockSize);
        if (block == nullptr)
            return nullptr;
        AppendBlock(block);
    }
    // Counts the worst-case padding, not the actual one: 100 bytes at alignment 8 need 107, so a
    // block with 104 left is passed over even if its position is already aligned.
    const size_t needed = size + alignment - 1;
    const size_t left = static_cast<size_t>(m_Last->dataStart + m_Last->capacity - m_Current);
    if (needed > left)
    {
        // A failed request returns before AppendBlock, which leaves the chain and the current
        // position as they were.
        Block* block = NewBlock(std::max(m_DefaultBlockSize, needed));
        if (block == nullptr)
            return nullptr;
        AppendBlock(block);
    }
    char* result = AlignUp(m_Current, alignment);
    m_Current = result + size;
    return result;
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    Block* block = NewBlock(size);
    if (block == nullptr)
        return;
    AppendBlock(block);
}

void ChainedAllocator::FreeAllBlocks()
{
    Block* block = m_First;
    while (block != nullptr)
    {
        // The link lies inside the block, so it must be read before the block is freed.
        Block* next = block->next;
        TALVO_FREE(kMemAnimation, block);
        block = next;
    }
    // Cleared pointers let the allocator be used again; the next Allocate starts a new chain.
    m_First = nullptr;
    m_Last = nullptr;
    m_Current = nullptr;
}

size_t ChainedAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}

size_t ChainedAllocator::GetBytesLeftInBlock() const
{
    if (m_Last == nullptr)
        return 0;
    return static_cast<size_t>(m_Last->dataStart + m_Last->capacity - m_Current);
}
} // namespace memory
} // namespace pelorin
