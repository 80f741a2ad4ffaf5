#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryManager.h"

// Scratch memory for the length of one scope: a request that fits in kMaxStackBytes
// together with 15 bytes of alignment slack lives on the stack, larger ones come from
// TempAlloc (16-byte aligned) and are freed when the scope ends. The memory is not
// cleared. The object itself carries the stack room, so keep it a local variable.
class ScopedTempBuffer
{
public:
    static constexpr size_t kMaxStackBytes = 1999;
    static constexpr size_t kAlignment = 16;

    explicit ScopedTempBuffer(size_t size)
    {
        if (size <= kMaxStackBytes - (kAlignment - 1))
        {
            const uintptr_t address = reinterpret_cast<uintptr_t>(m_Stack);
            m_Data = reinterpret_cast<void*>((address + kAlignment - 1) & ~(uintptr_t(kAlignment) - 1));
        }
        else
        {
            m_Heap = TALVO_MALLOC_ALIGNED(kMemTempAlloc, size, kAlignment);
            m_Data = m_Heap;
        }
    }
    ~ScopedTempBuffer()
    {
        if (m_Heap != nullptr)
            TALVO_FREE(kMemTempAlloc, m_Heap);
    }
    ScopedTempBuffer(const ScopedTempBuffer&) = delete;
    ScopedTempBuffer& operator=(const ScopedTempBuffer&) = delete;

    void* Get() const { return m_Data; }
    template <class T>
    T* As() const
    {
        return static_cast<T*>(m_Data);
    }
    bool IsOnStack() const { return m_Heap == nullptr; }

private:
    void* m_Data = nullptr;
    void* m_Heap = nullptr;
    unsigned char m_Stack[kMaxStackBytes];
};
