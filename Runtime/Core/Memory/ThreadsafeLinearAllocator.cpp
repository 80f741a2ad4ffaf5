/*
 * Hands out temporary memory by advancing a used figure inside fixed-size blocks, and gives a
 * block's space back as a whole once its live count is zero. Allocate claims space with atomics
 * alone and takes m_Mutex only when the current block is full, so that ActivateBlock can reuse an
 * emptied block or reserve a new one. Requests that no block can take become list nodes on the
 * overflow label, guarded by m_OverflowMutex. The 16 bytes before a returned pointer hold its size
 * and an info word, from which Deallocate and Reallocate find everything else.
 */
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// Header word: block index (8 bits), overflow bit, distance from the reserved memory
// to the pointer (23 bits), a live or freed tag (28 bits), the frame slot (4 bits).
constexpr uint64_t kOverflowBit = uint64_t(1) << 8;
constexpr int kDistanceShift = 9;
constexpr uint64_t kDistanceMask = (uint64_t(1) << 23) - 1;
constexpr int kTagShift = 32;
constexpr uint64_t kTagMask = (uint64_t(1) << 28) - 1;
constexpr int kSlotShift = 60;

std::atomic<uint64_t>& InfoWord(const void* p)
{
    return *reinterpret_cast<std::atomic<uint64_t>*>(const_cast<char*>(static_cast<const char*>(p)) - 8);
}

uint64_t StoredSize(const void* p)
{
    uint64_t size;
    std::memcpy(&size, static_cast<const char*>(p) - 16, sizeof(size));
    return size;
}
}

// The cap of 256 matches the 8-bit block index in the header word. If the table cannot be
// allocated, m_CurrentBlock stays -1 and requests go to the overflow path.
ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlockCount, const char* name)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_CurrentBlock(-1)
    , m_NumBlocks(0)
    , m_OverflowCount(0)
    , m_BlockSize(blockSize)
    , m_MaxBlocks(maxBlockCount > 256 ? 256 : maxBlockCount)
    , m_FrameSlot(0)
    , m_FrameCounters{}
    , m_OverflowList(nullptr)
{
    m_Blocks = static_cast<Block*>(LowLevelAllocator::Malloc(sizeof(Block) * static_cast<size_t>(m_MaxBlocks)));
    if (m_Blocks == nullptr)
    {
        m_MaxBlocks = 0;
        return;
    }
    // Malloc returns raw memory, so the atomics in each entry have to be constructed here; the
    // destructor ends the same m_MaxBlocks entries, though only the first m_NumBlocks own memory.
    for (int i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    Mutex::AutoLock lock(m_Mutex);
    ActivateBlock();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
        LowLevelAllocator::Free(m_Blocks[i].memory);
    for (int i = 0; i < m_MaxBlocks; ++i)
        m_Blocks[i].~Block();
    LowLevelAllocator::Free(m_Blocks);
}

// Resets a block whose allocations are all gone. The compare-exchange on the used
// figure fails when a thread that still held the old index claimed space meanwhile.
bool ThreadsafeLinearAllocator::Recycle(Block& block, int index)
{
    // Read the figure before the live count: a claimer raises the count before it
    // adds to the figure, so a claim we cannot see in the count changes the figure.
    int used = block.used.load(std::memory_order_seq_cst);
    if (block.liveCount.load(std::memory_order_seq_cst) != 0)
        return false;
    // Suppose 4096 was read with a live count of 0, and a thread holding a stale index then claims
    // 64 bytes. The figure is now 4160, the exchange fails and the block is left alone.
    if (!block.used.compare_exchange_strong(used, 0, std::memory_order_seq_cst))
        return false;
    m_CurrentBlock.store(index, std::memory_order_release);
    return true;
}

// Called with m_Mutex held. Emptied blocks are tried before new memory is reserved. A false return
// leaves m_CurrentBlock unchanged, and the caller decides what that means.
bool ThreadsafeLinearAllocator::ActivateBlock()
{
    int current = m_CurrentBlock.load(std::memory_order_acquire);
    int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (i != current && Recycle(m_Blocks[i], i))
            return true;
    }
    if (count < m_MaxBlocks)
    {
        char* memory = static_cast<char*>(LowLevelAllocator::Malloc(static_cast<size_t>(m_BlockSize)));
        if (memory == nullptr)
            return false;
        Block& block = m_Blocks[count];
        block.memory = memory;
        block.used.store(0, std::memory_order_relaxed);
        block.liveCount.store(0, std::memory_order_relaxed);
        // The count is published after the entry is filled. Contains and the size queries read it
        // without the lock and would otherwise reach an entry whose memory is still null.
        m_NumBlocks.store(count + 1, std::memory_order_release);
        m_CurrentBlock.store(count, std::memory_order_release);
        return true;
    }
    return false;
}

void* ThreadsafeLinearAllocator::FinishAllocation(char* memory, size_t size, int align, uint64_t blockIndex, bool overflow)
{
    uintptr_t alignment = static_cast<uintptr_t>(align);
    // Adding align + 15 before rounding down leaves at least 16 bytes for the header and at most
    // align + 15, which is what Allocate reserved. With memory at 1000 and align 16, 1031 rounds
    // down to 1024, a distance of 24. The alignment must be a power of two.
    uintptr_t ptr = (reinterpret_cast<uintptr_t>(memory) + alignment + 15) & ~(alignment - 1);
    uint64_t distance = ptr - reinterpret_cast<uintptr_t>(memory);
    int slot = m_FrameSlot.load(std::memory_order_acquire);
    uint64_t info = (blockIndex & 0xFF) | (overflow ? kOverflowBit : 0) | ((distance & kDistanceMask) << kDistanceShift) |
                    (kLiveTag << kTagShift) | (uint64_t(slot) << kSlotShift);
    uint64_t size64 = size;
    std::memcpy(reinterpret_cast<void*>(ptr - 16), &size64, sizeof(size64));
    new (reinterpret_cast<void*>(ptr - 8)) std::atomic<uint64_t>(info);
    // The slot is also stored in the header, so Deallocate lowers this same counter even when the
    // frame has moved on.
    m_FrameCounters[slot].fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<void*>(ptr);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, int align)
{
    if (align < 1)
        align = 1;
    size_t need = size + static_cast<size_t>(align) + 15;
    // Since need exceeds size by at least 16, size >= need can only hold after the sum has
    // wrapped. That case ends in a null return below, while a merely large request continues to
    // the overflow label.
    if (need >= static_cast<size_t>(m_BlockSize) || size >= need)
    {
        // Too large for a block (or overflowing the arithmetic): straight to the overflow label.
    }
    else
    {
        while (true)
        {
            int index = m_CurrentBlock.load(std::memory_order_acquire);
            if (index < 0)
                break;
            Block& block = m_Blocks[index];
            // The count goes up before the space is claimed, so Recycle cannot see a changed
            // figure as an empty block.
            block.liveCount.fetch_add(1, std::memory_order_seq_cst);
            int used = block.used.fetch_add(static_cast<int>(need), std::memory_order_seq_cst) + static_cast<int>(need);
            // The figure is the end of this claim. With a block size of 1024 and 960 used, a need
            // of 131 gives 1091 and fails. The overshoot is not taken back, so the block stays
            // closed to later claims until it is recycled.
            if (used <= m_BlockSize)
                return FinishAllocation(block.memory + used - static_cast<int>(need), size, align, static_cast<uint64_t>(index), false);

            block.liveCount.fetch_sub(1, std::memory_order_acq_rel);
            Mutex::AutoLock lock(m_Mutex);
            // Another thread may have switched blocks while this one waited for the lock; then the
            // loop simply tries the new current block.
            if (m_CurrentBlock.load(std::memory_order_acquire) == index && !ActivateBlock())
            {
                if (m_CurrentBlock.load(std::memory_order_acquire) == index)
                    m_CurrentBlock.store(-1, std::memory_order_release);
                break;
            }
        }
    }
    if (size >= need)
        return nullptr;
    // The count rises before the node is linked and falls after it is unlinked, because Contains
    // skips the list when the count is zero.
    m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
    void* raw = AllocateLabelled(need + kOverflowNodeBytes, 16, kMemTempOverflow, 0, "", 170);
    if (raw == nullptr)
    {
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    // The distance in the header is counted from the raw block, node included.
    void* p = FinishAllocation(static_cast<char*>(raw) + kOverflowNodeBytes, size, align, 0, true);
    // FinishAllocation measured from behind the 32-byte node. At align 16 it stored 16, and this
    // raises it to 48, so that Deallocate reaches the node by subtracting the distance from p.
    uint64_t info = InfoWord(p).load(std::memory_order_relaxed);
    uint64_t distance = (static_cast<char*>(p) - static_cast<char*>(raw)) & kDistanceMask;
    info = (info & ~(kDistanceMask << kDistanceShift)) | (distance << kDistanceShift);
    InfoWord(p).store(info, std::memory_order_release);
    OverflowNode* node = static_cast<OverflowNode*>(raw);
    node->ptr = p;
    node->prev = nullptr;
    Mutex::AutoLock lock(m_OverflowMutex);
    node->next = m_OverflowList;
    if (m_OverflowList != nullptr)
        m_OverflowList->prev = node;
    m_OverflowList = node;
    return p;
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    std::atomic<uint64_t>& word = InfoWord(p);
    uint64_t info = word.load(std::memory_order_acquire);
    // The exchange lets just one of two racing frees of a pointer through; the other reloads the
    // word, finds the freed tag, logs and returns. The weak form may also fail without a change,
    // which the loop absorbs.
    while (true)
    {
        if (((info >> kTagShift) & kTagMask) != kLiveTag)
        {
            LogString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0, "", 216,
                      kLogFlagError);
            return;
        }
        uint64_t freed = (info & ~(kTagMask << kTagShift)) | (kFreedTag << kTagShift);
        if (word.compare_exchange_weak(info, freed, std::memory_order_acq_rel))
            break;
    }
    int slot = static_cast<int>(info >> kSlotShift) & 3;
    m_FrameCounters[slot].fetch_sub(1, std::memory_order_relaxed);
    if (info & kOverflowBit)
    {
        uint64_t distance = (info >> kDistanceShift) & kDistanceMask;
        OverflowNode* node = reinterpret_cast<OverflowNode*>(static_cast<char*>(p) - distance);
        {
            Mutex::AutoLock lock(m_OverflowMutex);
            if (node->prev != nullptr)
                node->prev->next = node->next;
            else
                m_OverflowList = node->next;
            if (node->next != nullptr)
                node->next->prev = node->prev;
        }
        FreeLabelled(node, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }
    int index = static_cast<int>(info & 0xFF);
    Block& block = m_Blocks[index];
    // The last free normally leaves the block for ActivateBlock to find. Only when no block is
    // current does it recycle at once, which lets Allocate leave the overflow path again.
    if (block.liveCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_CurrentBlock.load(std::memory_order_acquire) < 0)
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_CurrentBlock.load(std::memory_order_acquire) < 0)
            Recycle(block, index);
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

// A block that is large enough and suitably aligned is kept, with its stored size unchanged: 200
// bytes cut to 50 still read as 200 and can grow back in place. If a move fails, null is returned
// and the old block stays valid.
void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    size_t oldSize = static_cast<size_t>(StoredSize(p));
    uintptr_t alignment = static_cast<uintptr_t>(align < 1 ? 1 : align);
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0)
        return p;
    void* np = Allocate(size, align);
    if (np == nullptr)
        return nullptr;
    std::memcpy(np, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return np;
}

// Any address within a reserved block matches, even in unclaimed space, but an overflow allocation
// matches only by its exact pointer.
bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (c >= m_Blocks[i].memory && c < m_Blocks[i].memory + m_BlockSize)
            return true;
    }
    if (m_OverflowCount.load(std::memory_order_acquire) > 0)
    {
        Mutex::AutoLock lock(m_OverflowMutex);
        for (OverflowNode* node = m_OverflowList; node != nullptr; node = node->next)
        {
            if (node->ptr == p)
                return true;
        }
    }
    return false;
}

size_t ThreadsafeLinearAllocator::GetBlockSize(const void* p) const
{
    return static_cast<size_t>(StoredSize(p));
}

// A block with one live allocation counts with its whole used figure, freed pieces and headers
// included. The figure is clamped because failed claims push it past the block size. Overflow
// memory is not counted.
size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].liveCount.load(std::memory_order_acquire) > 0)
        {
            int used = m_Blocks[i].used.load(std::memory_order_acquire);
            total += static_cast<size_t>(used < m_BlockSize ? used : m_BlockSize);
        }
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return static_cast<size_t>(m_NumBlocks.load(std::memory_order_acquire)) * static_cast<size_t>(m_BlockSize);
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    int slot = m_FrameSlot.load(std::memory_order_acquire);
    // Clears the slot behind the current one before moving on. From slot 2 it clears slot 1 and
    // moves to 3, so the counter of the frame just ended can still be read.
    m_FrameCounters[(slot + 3) & 3].store(0, std::memory_order_relaxed);
    m_FrameSlot.store((slot + 1) & 3, std::memory_order_release);
    if (!cleanup)
        return;
    int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].liveCount.load(std::memory_order_acquire) > 0)
        {
            LogString("There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance",
                      0, "", 374, kLogFlagError);
            return;
        }
    }
}
