#pragma once

#include <cstddef>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"

// A standard-library allocator that takes its memory from the memory manager under
// a fixed label, for std containers inside the engine.
template <class T, MemoryLabel kLabel = kMemSTL>
class StlAllocator
{
public:
    using value_type = T;

    template <class U>
    struct rebind
    {
        using other = StlAllocator<U, kLabel>;
    };

    StlAllocator() noexcept = default;
    template <class U>
    StlAllocator(const StlAllocator<U, kLabel>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        constexpr size_t align = alignof(T) > 16 ? alignof(T) : 16;
        void* p = AllocateLabelled(n * sizeof(T), align, kLabel, 0, __FILE__, __LINE__);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { FreeLabelledNoThrow(p, kLabel); }

    template <class U>
    bool operator==(const StlAllocator<U, kLabel>&) const noexcept
    {
        return true;
    }
};
