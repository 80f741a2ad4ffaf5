#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryLabel.h"

class BaseAllocator;
class Mutex;
template <class T> class TLSAllocator;
class StackAllocator;
template <MemoryLabel kLabel> class BasicString;

// Bits of the options word of an allocation.
enum AllocateOptions : uint32_t
{
    kAllocateOptionNone = 0,
    // The caller copes with null: no out-of-memory report, overflow is only a warning.
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

// The process-wide router from (label, size, alignment) to the allocator that serves
// the label. It is created by the first allocation of the process and serves every
// request from its fallback allocator until the main thread's ThreadInitialize sets
// up the real allocators.
class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr size_t kMainThreadTempSize = 1024 * 1024;
    static constexpr size_t kWorkerThreadTempSize = 64 * 1024;

    MemoryManager();

    void* Allocate(size_t size, size_t align, MemoryLabel label, uint32_t options, const char* file, int line);
    void* Reallocate(void* p, size_t size, size_t align, MemoryLabel label, uint32_t options, const char* file, int line);
    void Deallocate(void* p, MemoryLabel label);
    void DeallocateAnyLabel(void* p);

    BaseAllocator* GetAllocator(MemoryLabel label);
    BaseAllocator* GetAllocatorContainingBlock(const void* p);

    // Every engine thread calls these at its start and end; the main thread's first
    // call builds the default allocators.
    void ThreadInitialize(size_t tempSize = 0);
    void ThreadCleanup();
    void SetTempAllocatorSize(size_t size);
    void FrameMaintenance(bool cleanup);

    // Custom labels get their own allocator; the label is kMemFirstCustomLabel + slot.
    // Returns -1 (as a label) when every slot is taken.
    MemoryLabel AddCustomAllocator(BaseAllocator* allocator);
    void RemoveCustomAllocator(MemoryLabel label);

    bool IsSetUp() const { return m_IsActive.load(std::memory_order_acquire); }
    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetAllocatorAt(int index) const { return m_Allocators[index]; }
    BaseAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }
    int GetFallbackTempAllocationCount() const;

    static bool IsMainThreadForMemory();

private:
    void InitializeDefaultAllocators();
    void CreateDefaultAllocators();
    void RegisterAllocator(BaseAllocator* allocator);
    BaseAllocator* AllocatorForLabel(MemoryLabel label);
    bool IsTempAllocatorLabel(MemoryLabel label) const { return label == kMemTempAlloc; }

    int m_NumAllocators;
    BaseAllocator* m_Allocators[kMaxAllocators];
    bool m_IsInitializedDefaultAllocators;
    std::atomic<bool> m_IsActive;
    bool m_DefaultAllocatorsSuppressed;
    TLSAllocator<StackAllocator>* m_FrameTempAllocator;
    BaseAllocator* m_FallbackAllocator;
    std::atomic<int> m_FallbackTempCount;
    Mutex* m_CustomAllocatorMutex;
    uintptr_t m_CustomAllocators[kMemCustomLabelCount];
    int m_NextFreeCustomAllocatorIndex;
    BaseAllocator* m_AllocatorMap[kMemLabelCount];
};

namespace MemoryManagerAccess
{
// Set once the manager exists; every allocation reads it.
extern std::atomic<MemoryManager*> g_Manager;
// Creates the manager on first use (thread-safe) and returns it.
MemoryManager& CreateManager();
} // namespace MemoryManagerAccess

inline MemoryManager& GetMemoryManager()
{
    if (MemoryManager* manager = MemoryManagerAccess::g_Manager.load(std::memory_order_acquire)) [[likely]]
        return *manager;
    return MemoryManagerAccess::CreateManager();
}

// Inline, so that a labelled allocation is one call into the manager.
inline void* AllocateLabelled(size_t size, size_t align, MemoryLabel label, uint32_t options = 0, const char* file = "",
                              int line = 0)
{
    return GetMemoryManager().Allocate(size, align, label, options, file, line);
}
void* AllocateWithLabel(size_t size, MemoryLabel label, size_t align, const char* file, int line);
inline void FreeLabelled(void* p, MemoryLabel label)
{
    GetMemoryManager().Deallocate(p, label);
}
void FreeLabelledNoThrow(void* p, MemoryLabel label) noexcept;
void* ReallocateLabelled(void* p, size_t size, size_t align, MemoryLabel label, uint32_t options = 0, const char* file = "", int line = 0);
// Zeroed system memory for the allocators' own bookkeeping; null on overflow or refusal.
void* AllocateZeroedSystem(size_t count, size_t size);

void ReportOutOfMemory(size_t size, size_t align, MemoryLabel label, int line, const char* file);

void AppendMemoryOverview(BasicString<kMemTempAlloc>& out);
// The overview text (one line per registered allocator) into a caller buffer.
// Returns the length written (cut to bufferSize - 1).
size_t FormatMemoryOverview(char* buffer, size_t bufferSize);

template <class T>
inline void DeleteLabelled(T* p, MemoryLabel label)
{
    if (p == nullptr)
        return;
    void* block;
    if constexpr (std::is_polymorphic_v<T>)
        block = dynamic_cast<void*>(p);
    else
        block = static_cast<void*>(p);
    p->~T();
    FreeLabelled(block, label);
}

#define TALVO_MALLOC(label, size) AllocateLabelled((size), 16, (label), 0, __FILE__, __LINE__)
#define TALVO_MALLOC_ALIGNED(label, size, align) AllocateLabelled((size), (align), (label), 0, __FILE__, __LINE__)
#define TALVO_MALLOC_NULL(label, size) AllocateLabelled((size), 16, (label), kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)
#define TALVO_REALLOC(label, ptr, size) ReallocateLabelled((ptr), (size), 16, (label), 0, __FILE__, __LINE__)
#define TALVO_REALLOC_ALIGNED(label, ptr, size, align) ReallocateLabelled((ptr), (size), (align), (label), 0, __FILE__, __LINE__)
#define TALVO_FREE(label, ptr) FreeLabelled((ptr), (label))
// TALVO_NEW(Type, label)(constructor arguments); null when memory ran out.
#define TALVO_NEW(Type, label) new (AllocateLabelled(sizeof(Type), alignof(Type) > 16 ? alignof(Type) : 16, (label), 0, __FILE__, __LINE__)) Type
#define TALVO_DELETE(ptr, label) DeleteLabelled((ptr), (label))
