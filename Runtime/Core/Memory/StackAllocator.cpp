/*
 * Serves requests by moving a top upward through one block. The 16 bytes before each stack
 * allocation hold the address of the previous one and a word with the size and the freed bit,
 * which makes a chain that starts at m_LastAlloc. Allocating measures free space from the head of
 * that chain; freeing sets the bit and pops the head for as long as it is flagged. Bytes that went
 * to the overflow allocator are counted, and FrameMaintenance uses their peak to choose a larger
 * block once the stack is empty.
 */
#include "Runtime/Core/Memory/StackAllocator.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// Needs a power of two for align: AlignUp(100, 16) is 115 with the low four bits cleared, 112.
inline size_t AlignUp(size_t x, size_t align)
{
    return (x + align - 1) & ~(align - 1);
}
}

// If the block cannot be obtained the size becomes 0, InBlock is false for every pointer and all
// requests go to the overflow allocator. m_BlockSize reads m_Block, so m_Block has to stay
// declared first.
StackAllocator::StackAllocator(size_t blockSize, MemoryLabel overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_Block(static_cast<char*>(LowLevelAllocator::Malloc(blockSize)))
    , m_BlockSize(m_Block ? blockSize : 0)
    , m_OverflowLabel(overflowLabel)
    , m_LastAlloc(nullptr)
    , m_OverflowBytes(0)
    , m_PeakOverflowBytes(0)
{
    m_ReservedBytes.store(m_BlockSize, std::memory_order_relaxed);
}

StackAllocator::~StackAllocator()
{
    LowLevelAllocator::Free(m_Block);
}

BaseAllocator* StackAllocator::OverflowAllocator() const
{
    return GetMemoryManager().GetAllocator(m_OverflowLabel);
}

bool StackAllocator::HasLiveAllocations() const
{
    // Popping changes the chain but no figures, because a block leaves the figures when it is
    // freed. A head that remains after popping is live.
    const_cast<StackAllocator*>(this)->PopFreedTops();
    return m_LastAlloc != nullptr;
}

void* StackAllocator::Allocate(size_t size, int align)
{
    size_t alignment = align < 1 ? 1 : static_cast<size_t>(align);
    // Pops tops freed out of order (or by another thread) and finds the top, reading
    // each header word once.
    char* last = m_LastAlloc;
    uint32_t lastWord = 0;
    while (last != nullptr && ((lastWord = LoadWord(last)) & kFreedFlag) != 0)
        last = static_cast<char*>(PreviousOf(last));
    m_LastAlloc = last;
    char* top = last ? last + (lastWord >> 1) : m_Block;
    // The header word keeps the size shifted left by one in 32 bits, so a size of 2^31 or more
    // would lose its top bit.
    if (m_Block != nullptr && size < (size_t(1) << 31))
    {
        // Aligns the address, not the offset, as the block itself may be less aligned than the
        // request. With a block on a 16-byte boundary, top at offset 100, alignment 16 and size
        // 40, candidate is 112, the header space 16 and the result lies at 128; 64 bytes must be
        // free from 112 on.
        size_t candidate = AlignUp(reinterpret_cast<uintptr_t>(top), alignment) - reinterpret_cast<uintptr_t>(m_Block);
        // Rounded to the alignment so that adding it to an aligned address keeps the result
        // aligned: 16 for alignment 16, 64 for alignment 64. The header itself sits in the last 16
        // bytes of this space.
        size_t headerSpace = AlignUp(kHeaderSize, alignment);
        if (candidate < m_BlockSize)
        {
            size_t freeBytes = m_BlockSize - candidate;
            if (freeBytes >= AlignUp(size + headerSpace, alignment))
            {
                char* p = m_Block + candidate + headerSpace;
                std::memcpy(p - 16, &m_LastAlloc, sizeof(m_LastAlloc));
                StoreWord(p, static_cast<uint32_t>(size << 1));
                m_LastAlloc = p;
                AddOwnFigures(size, 1);
                return p;
            }
        }
    }
    BaseAllocator* overflow = OverflowAllocator();
    if (overflow == nullptr)
        return nullptr;
    // Raises the alignment to at least 16: 4 gives (3 | 15) + 1 = 16, 64 stays 64.
    void* p = overflow->Allocate(size, static_cast<int>(((alignment - 1) | 15) + 1));
    if (p != nullptr)
    {
        // fetch_add returns the value before the addition, so the block size is added once more to
        // get the new total for the peak.
        int64_t bytes = m_OverflowBytes.fetch_add(static_cast<int64_t>(overflow->GetBlockSize(p))) +
                        static_cast<int64_t>(overflow->GetBlockSize(p));
        if (bytes > m_PeakOverflowBytes)
            m_PeakOverflowBytes = bytes;
    }
    return p;
}

size_t StackAllocator::GetAllocatedMemorySize() const
{
    return m_AllocatedBytes.load(std::memory_order_relaxed) - m_ForeignFreedBytes.load(std::memory_order_relaxed);
}

size_t StackAllocator::GetBookKeepingMemorySize() const
{
    return m_BookKeepingBytes.load(std::memory_order_relaxed) -
           kHeaderSize * static_cast<size_t>(m_ForeignFreedCount.load(std::memory_order_relaxed));
}

int StackAllocator::GetNumberOfAllocations() const
{
    return m_NumAllocations.load(std::memory_order_relaxed) - m_ForeignFreedCount.load(std::memory_order_relaxed);
}

bool StackAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (InBlock(p))
    {
        uint32_t word = LoadWord(p);
        // A block already flagged counts as freed, and its figures are not subtracted a second
        // time.
        if (word & kFreedFlag)
            return true;
        ReleaseFigures(word >> 1);
        StoreWord(p, word | kFreedFlag);
        // Only freeing the head can give space back; a block further down waits for those above
        // it.
        if (p == m_LastAlloc)
            PopFreedTops();
        return true;
    }
    // Only what the overflow allocator really owns is freed there.
    BaseAllocator* overflow = OverflowAllocator();
    if (overflow == nullptr || !overflow->Contains(p))
        return false;
    m_OverflowBytes.fetch_sub(static_cast<int64_t>(overflow->GetBlockSize(p)));
    overflow->Deallocate(p);
    return true;
}

void StackAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

// p must lie in this allocator's block, which is not checked here. The chain is left alone because
// the owner may be moving m_LastAlloc at the same moment. Of two threads freeing the same block,
// fetch_or shows a clear flag to just one, and that one counts it.
void StackAllocator::DeallocateFromOtherThread(void* p)
{
    auto* word = reinterpret_cast<uint32_t*>(static_cast<char*>(p) - 8);
    uint32_t old = std::atomic_ref<uint32_t>(*word).fetch_or(kFreedFlag, std::memory_order_acq_rel);
    if ((old & kFreedFlag) == 0)
    {
        m_ForeignFreedBytes.fetch_add(old >> 1, std::memory_order_relaxed);
        m_ForeignFreedCount.fetch_add(1, std::memory_order_relaxed);
    }
}

void* StackAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    size_t alignment = align < 1 ? 1 : static_cast<size_t>(align);
    if (!InBlock(p))
    {
        // Blocks of other allocators are moved by the memory manager, which knows their owner.
        BaseAllocator* overflow = OverflowAllocator();
        if (overflow == nullptr || !overflow->Contains(p))
            return nullptr;
        size_t oldSize = overflow->GetBlockSize(p);
        void* np = overflow->Reallocate(p, size, static_cast<int>(((alignment - 1) | 15) + 1));
        if (np != nullptr)
        {
            int64_t bytes = m_OverflowBytes.fetch_add(static_cast<int64_t>(overflow->GetBlockSize(np)) - static_cast<int64_t>(oldSize));
            bytes += static_cast<int64_t>(overflow->GetBlockSize(np)) - static_cast<int64_t>(oldSize);
            if (bytes > m_PeakOverflowBytes)
                m_PeakOverflowBytes = bytes;
        }
        return np;
    }
    uint32_t word = LoadWord(p);
    size_t oldSize = word >> 1;
    PopFreedTops();
    char* top = m_LastAlloc ? m_LastAlloc + (LoadWord(m_LastAlloc) >> 1) : m_Block;
    size_t freeAbove = static_cast<size_t>(m_Block + m_BlockSize - top);
    bool aligned = (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
    // In place works for a block that shrinks, or for the head growing into the free space above
    // it. A shrunk block below the head leaves a gap that returns when the chain pops past it.
    if ((size <= oldSize || p == m_LastAlloc) && aligned && freeAbove + oldSize > size && size < (size_t(1) << 31))
    {
        StoreWord(p, static_cast<uint32_t>(size << 1) | (word & kFreedFlag));
        // Unsigned arithmetic wraps, so shrinking works too: 300 allocated, 100 down to 40 gives
        // 240.
        size_t allocated = m_AllocatedBytes.load(std::memory_order_relaxed) + size - oldSize;
        m_AllocatedBytes.store(allocated, std::memory_order_relaxed);
        size_t live = allocated - m_ForeignFreedBytes.load(std::memory_order_relaxed);
        if (live > m_PeakAllocatedBytes.load(std::memory_order_relaxed))
            m_PeakAllocatedBytes.store(live, std::memory_order_relaxed);
        return p;
    }
    void* np = Allocate(size, align);
    if (np == nullptr)
        return nullptr;
    // Copies the smaller of the two sizes, and before the old block is freed. On a failed
    // allocation the old block stays valid.
    std::memcpy(np, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return np;
}

bool StackAllocator::Contains(const void* p) const
{
    if (p != nullptr && p == m_LastAlloc)
        return true;
    // With an empty chain no address in the block counts as contained.
    if (m_LastAlloc != nullptr && InBlock(p))
        return true;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr && !InBlock(p) && overflow->Contains(p);
}

size_t StackAllocator::GetBlockSize(const void* p) const
{
    if (InBlock(p))
        return LoadWord(p) >> 1;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow ? overflow->GetBlockSize(p) : 0;
}

bool StackAllocator::ResizeBlock(size_t newSize)
{
    if (HasLiveAllocations())
        return false;
    char* block = static_cast<char*>(LowLevelAllocator::Realloc(m_Block, newSize));
    if (block == nullptr)
        return false;
    m_Block = block;
    m_BlockSize = newSize;
    m_ReservedBytes.store(newSize, std::memory_order_relaxed);
    return true;
}

void StackAllocator::FrameMaintenance(bool)
{
    PopFreedTops();
    // Live blocks would be left pointing into freed memory if the block were replaced, and
    // outstanding overflow means the peak may still rise.
    if (m_LastAlloc != nullptr || m_OverflowBytes.load() != 0 || m_PeakOverflowBytes == 0)
        return;
    const size_t kMiB = 1024 * 1024;
    size_t target = m_BlockSize + static_cast<size_t>(m_PeakOverflowBytes);
    size_t newSize = 1;
    // Doubles up to 2 MiB, then adds 1 MiB at a time. A 1 MiB block with a 1.5 MiB peak has a
    // target of 2.5 MiB and gets 3 MiB.
    while (newSize < target)
        newSize = newSize <= kMiB ? newSize * 2 : newSize + kMiB;
    char* block = static_cast<char*>(LowLevelAllocator::Malloc(newSize));
    // The old block and the peak are kept on failure, so the next call tries again.
    if (block == nullptr)
        return;
    LowLevelAllocator::Free(m_Block);
    m_Block = block;
    m_BlockSize = newSize;
    m_OverflowBytes.store(0);
    m_PeakOverflowBytes = 0;
    m_ReservedBytes.store(newSize, std::memory_order_relaxed);
}
