/*
 * Numbers the allocators as they are constructed, supplies the default check-then-free path, and
 * forwards LowLevelAllocator to the C heap.
 */
#include "Runtime/Core/Memory/BaseAllocator.h"

#include <cstdlib>

namespace
{
std::atomic<int> s_NextAllocatorIdentifier{0};
}

// fetch_add returns the value before the addition, so the first identifier is 1.
BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1) + 1)
{
}

BaseAllocator::~BaseAllocator() = default;

bool BaseAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

void* LowLevelAllocator::Malloc(size_t size)
{
    return std::malloc(size);
}

void* LowLevelAllocator::Realloc(void* p, size_t size)
{
    return std::realloc(p, size);
}

void LowLevelAllocator::Free(void* p)
{
    std::free(p);
}
