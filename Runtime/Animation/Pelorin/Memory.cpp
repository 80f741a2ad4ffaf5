/*
 * Serves the runtime's records from the engine's labelled memory or by moving a cursor through a
 * fixed block, answering null when a request does not fit the block.
 */
#include "Runtime/Animation/Pelorin/Memory.h"

#include "Runtime/Core/Memory/MemoryManager.h"

namespace pelorin
{
namespace memory
{
void* PelorinAllocator::Allocate(size_t size, size_t alignment)
{
    return AllocateLabelled(size, alignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void PelorinAllocator::Deallocate(void* pointer)
{
    FreeLabelled(pointer, m_Label);
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    const uintptr_t cursor = reinterpret_cast<uintptr_t>(m_Cursor);
    // Rounding up with a mask needs a power-of-two alignment: cursor 13 with alignment 8 gives (13
    // + 7) & ~7 = 16.
    const uintptr_t aligned = (cursor + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_Begin) + m_Size;
    // Compared without forming the sum, so a huge size cannot wrap past the check.
    if (aligned < cursor || aligned > end || size > end - aligned)
        return nullptr;
    m_Cursor = reinterpret_cast<char*>(aligned + size);
    return reinterpret_cast<void*>(aligned);
}
} // namespace memory
} // namespace pelorin
