#include "Runtime/Core/Memory/BaseAllocator.h"

#include <cstdlib>

namespace
{
std::atomic<int> s_NextAllocatorIdentifier{0};
}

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

void BaseAllocator::RegisterAllocation(size_t size, size_t overhead)
{
    m_AllocatedBytes.fetch_add(size, std::memory_order_relaxed);
    m_BookKeepingBytes.fetch_add(overhead, std::memory_order_relaxed);
    m_ReservedBytes.fetch_add(size + overhead, std::memory_order_relaxed);
    m_NumAllocations.fetch_add(1, std::memory_order_relaxed);
    UpdatePeak();
}

void BaseAllocator::RegisterDeallocation(size_t size, size_t overhead)
{
    m_AllocatedBytes.fetch_sub(size, std::memory_order_relaxed);
    m_BookKeepingBytes.fetch_sub(overhead, std::memory_order_relaxed);
    m_ReservedBytes.fetch_sub(size + overhead, std::memory_order_relaxed);
    m_NumAllocations.fetch_sub(1, std::memory_order_relaxed);
}

void BaseAllocator::UpdatePeak()
{
    size_t allocated = m_AllocatedBytes.load(std::memory_order_relaxed);
    size_t peak = m_PeakAllocatedBytes.load(std::memory_order_relaxed);
    while (allocated > peak && !m_PeakAllocatedBytes.compare_exchange_weak(peak, allocated, std::memory_order_relaxed))
    {
    }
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
