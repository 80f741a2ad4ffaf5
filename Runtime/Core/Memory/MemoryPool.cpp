/*
 * Hands out fixed-size blocks cut from larger bubbles, which are allocated through the memory
 * manager under the pool's label. Free blocks form a linked list stored inside the blocks
 * themselves, so Allocate pops the head, Deallocate pushes, and AddBubble refills an empty list.
 * Bubbles are kept sorted by address so that Deallocate can check ownership with a binary search.
 * No method takes a lock, so callers must serialise their use of a pool. A global list owns the
 * registered pools and deletes them at clean-up.
 */
#include "Runtime/Core/Memory/MemoryPool.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
constexpr int kBubbleGranularity = 4096;

// Works in 64 bits so that the addition cannot overflow: 1 gives 4096 and 4097 gives 8192. Results
// beyond the int range are cut to 2147479552, the largest multiple that fits.
int RoundUpToBubbleGranularity(int64_t size)
{
    if (size <= 0)
        return 0;
    const int64_t rounded = (size + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
    return rounded > INT32_MAX ? INT32_MAX / kBubbleGranularity * kBubbleGranularity : static_cast<int>(rounded);
}
} // namespace

MemoryPool::MemoryPool(bool threadSafe, const char* name, int blockSize, int bubbleSize, MemoryLabel label, int alignment)
    : m_Bubbles(label), m_FreeHead(nullptr), m_MayGrow(true), m_Alignment(alignment), m_Label(label)
{
    (void)threadSafe;
    (void)name;
    // A free block stores the link to the next one in its first bytes, hence the minimum of 8.
    m_BlockSize = std::max(8, static_cast<int>(static_cast<uint32_t>(blockSize) & 0x7fffffffu));
    // A bubble too small for one block could never serve anything.
    m_BubbleSize = RoundUpToBubbleGranularity(std::max<int64_t>(bubbleSize, m_BlockSize));
    // The remainder stays unused: a block size of 100 in a 4096-byte bubble gives 40 blocks and
    // leaves 96 bytes.
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
    if (m_Alignment <= 0)
        m_Alignment = 16;
}

// Releases whole bubbles, so blocks still handed out become invalid, and no destructor runs for
// objects in them.
MemoryPool::~MemoryPool()
{
    for (char* bubble : m_Bubbles)
        TALVO_FREE(m_Label, bubble);
    m_Bubbles.clear_dealloc();
    m_FreeHead = nullptr;
}

// Reports failure by leaving m_FreeHead as it was, which Allocate then checks.
void MemoryPool::AddBubble()
{
    if (!m_MayGrow || m_BlocksPerBubble <= 0)
        return;
    char* bubble = static_cast<char*>(AllocateLabelled(static_cast<size_t>(m_BubbleSize), static_cast<size_t>(m_Alignment),
                                                      m_Label, 0, __FILE__, 100));
    if (bubble == nullptr)
    {
        LogString("out of memory!", 0, "", 123, kLogFlagError);
        return;
    }
    // The sorted position is what OwnsBlock's search relies on; std::less orders pointers to
    // unrelated blocks, which a plain < does not guarantee.
    m_Bubbles.insert(std::upper_bound(m_Bubbles.begin(), m_Bubbles.end(), bubble, std::less<char*>()), bubble);

    // Thread the blocks in address order in front of the current free list.
    const size_t blockSize = static_cast<size_t>(m_BlockSize);
    char* block = bubble;
    // Stops one block short, because the last block links to the old list head instead.
    for (int i = 0; i < m_BlocksPerBubble - 1; ++i, block += blockSize)
        *reinterpret_cast<void**>(block) = block + blockSize;
    *reinterpret_cast<void**>(block) = m_FreeHead;
    m_FreeHead = bubble;
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > static_cast<size_t>(m_BlockSize))
    {
        LogString(FormatString("requested larger amount than block size! requested: %d, blocksize: %d", static_cast<int>(size),
                               m_BlockSize),
                  0, "", 142, kLogFlagError);
        return nullptr;
    }
    if (m_FreeHead == nullptr)
    {
        AddBubble();
        if (m_FreeHead == nullptr)
            return nullptr;
    }
    void* block = m_FreeHead;
    // The link is read before the caller can overwrite it. The block is not cleared.
    m_FreeHead = *static_cast<void**>(block);
    return block;
}

bool MemoryPool::OwnsBlock(const void* p) const
{
    if (p == nullptr || m_Bubbles.empty())
        return false;
    const char* c = static_cast<const char*>(p);
    // The last bubble starting at or before p.
    auto it = std::upper_bound(m_Bubbles.begin(), m_Bubbles.end(), c,
                               [](const char* value, const char* bubble) { return std::less<const char*>()(value, bubble); });
    if (it == m_Bubbles.begin())
        return false;
    const char* bubble = *(it - 1);
    const uintptr_t offset = reinterpret_cast<uintptr_t>(c) - reinterpret_cast<uintptr_t>(bubble);
    const uintptr_t usable = static_cast<uintptr_t>(m_BlocksPerBubble) * static_cast<uintptr_t>(m_BlockSize);
    // With 40 blocks of 100 bytes, offset 200 is accepted, 250 is inside a block and 4000 is in
    // the unused tail. A free block passes as well, so this does not tell whether a block is in
    // use.
    return offset < usable && offset % static_cast<uintptr_t>(m_BlockSize) == 0;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // Pushing a foreign pointer would hand out memory the pool does not own.
    if (!OwnsBlock(block))
    {
        ErrorString("MemoryPool::Deallocate: the pointer is not a block of this pool");
        return;
    }
    *static_cast<void**>(block) = m_FreeHead;
    // The block freed last is the first one handed out again.
    m_FreeHead = block;
}

// The global list of registered pools -------------------------------------------

namespace
{
typedef dynamic_array<MemoryPool*> MemoryPoolList;
MemoryPoolList* s_MemoryPools = nullptr;

void CreateMemoryPoolList()
{
    if (s_MemoryPools == nullptr)
        s_MemoryPools = TALVO_NEW(MemoryPoolList, kMemPoolAlloc)(kMemPoolAlloc);
}

void InitMemoryPoolList(void*)
{
    CreateMemoryPoolList();
}

void CleanupMemoryPoolList(void*)
{
    DestroyRegisteredMemoryPools();
}

InitCleanupRegistration s_MemoryPoolListRegistration(&InitMemoryPoolList, &CleanupMemoryPoolList, 0);
} // namespace

// Hands the pool over to the list, which later deletes it under kMemPoolAlloc; the pool must
// therefore come from TALVO_NEW with that label and be registered once.
void RegisterMemoryPool(MemoryPool* pool)
{
    if (pool == nullptr)
        return;
    CreateMemoryPoolList();
    if (s_MemoryPools != nullptr)
        s_MemoryPools->push_back(pool);
}

void DestroyRegisteredMemoryPools()
{
    if (s_MemoryPools == nullptr)
        return;
    for (MemoryPool* pool : *s_MemoryPools)
        TALVO_DELETE(pool, kMemPoolAlloc);
    TALVO_DELETE(s_MemoryPools, kMemPoolAlloc);
    // Back to null, so a second call does nothing and a later registration starts a new list.
    s_MemoryPools = nullptr;
}

size_t GetRegisteredMemoryPoolCount()
{
    return s_MemoryPools ? s_MemoryPools->size() : 0;
}
