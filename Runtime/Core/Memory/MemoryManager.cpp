/*
 * Routes labelled allocations, reallocations and frees to the allocator behind each label, and
 * searches for a block's owner when the label does not lead to it. Until the main thread's
 * ThreadInitialize has built the allocators, and again after its ThreadCleanup, m_IsActive is
 * false and new blocks come from the fallback heap. While active, a kMemTempAlloc request tries
 * the frame temp allocator first and moves on to kMemTempOverflow when that yields null. The
 * manager and its built-in allocators sit in a static array, since they must exist before there is
 * a heap to put them in.
 */
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Memory/TalvoDefaultAllocator.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Startup/CommandLine.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
// The manager and the allocators made before the heap exists live here, taken in
// order by a bump pointer. Running past the end is a start-up fault.
constexpr size_t kStaticAreaSize = 32768;
// StaticNew aligns offsets, not addresses, so an object's alignment holds only up to the 64 bytes
// given to the array itself.
alignas(64) unsigned char s_StaticArea[kStaticAreaSize];
size_t s_StaticAreaUsed = 0;

template <class T, class... Args>
T* StaticNew(Args&&... args)
{
    // Rounds up to the type's alignment: with 100 bytes used and an alignment of 64, (100 + 63) &
    // ~63 gives offset 128.
    size_t offset = (s_StaticAreaUsed + alignof(T) - 1) & ~(alignof(T) - 1);
    if (offset + sizeof(T) > kStaticAreaSize)
    {
        std::fputs("The memory manager's static area is exhausted.\n", stderr);
        __builtin_trap();
    }
    // The space is claimed before the constructor runs, because MemoryManager's constructor calls
    // StaticNew itself; claimed afterwards, the nested objects would land on top of the manager.
    s_StaticAreaUsed = offset + sizeof(T);
    return new (s_StaticArea + offset) T(std::forward<Args>(args)...);
}

constexpr size_t kFallbackPoolSize = 1024 * 1024;
// Headroom that SizeOverflows keeps below SIZE_MAX, so that an allocator can add the alignment and
// some bookkeeping to a size without wrapping.
constexpr size_t kOverflowGuard = 65536;
constexpr int kTempJobBlockSize = 256 * 1024;
constexpr int kTempJobBlockCount = 64;

// The heap allocators serve small blocks from per-thread caches, except under
// AddressSanitizer: there every block stays its own system block, so that the
// sanitizer sees each one (its own tests build cached allocators to check them).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kThreadCachedHeaps = false;
#else
constexpr bool kThreadCachedHeaps = true;
#endif

// Per thread, so that a report running on one thread does not silence a failure on another.
thread_local bool t_ReportingOutOfMemory = false;

// Rounds up to a multiple of 16, with 0 meaning the default: 1 gives 16, 24 gives (23 | 15) + 1 =
// 32, and 64 stays 64.
size_t RaiseAlignment(size_t align)
{
    if (align == 0)
        return 16;
    return ((align - 1) | 15) + 1;
}

bool SizeOverflows(size_t size, size_t align)
{
    // The limit is found by subtraction, because adding to a huge size could wrap to a small
    // number and pass the test.
    return size > SIZE_MAX - align - kOverflowGuard;
}

// Only logs; the callers return null whichever branch is taken. Both numbers go to the log as its
// line argument.
void ReportOverflow(uint32_t options, int errorLine, int warningLine)
{
    if (options & kAllocateOptionReturnNullIfOutOfMemory)
        LogString("Overflow in memory allocator.", 0, "", warningLine, kLogFlagsWarning);
    else
        LogString("Overflow in memory allocator.", 0, "", errorLine, kLogFlagsError);
}

MemoryManager* CreateMemoryManager()
{
    return StaticNew<MemoryManager>();
}
}

// Constant-initialised to null, so a static constructor in another source file can allocate before
// this file's own dynamic initialisation.
std::atomic<MemoryManager*> MemoryManagerAccess::g_Manager{nullptr};

MemoryManager& MemoryManagerAccess::CreateManager()
{
    // The local static runs the lambda once, and threads racing for the first allocation wait for
    // it. The manager's constructor must not make a labelled allocation: g_Manager is still null
    // then, so the call would re-enter this initialiser.
    static MemoryManager* s_Manager = [] {
        MemoryManager* manager = CreateMemoryManager();
        // Release pairs with the acquire load in GetMemoryManager: a thread that sees the pointer
        // also sees the finished manager.
        g_Manager.store(manager, std::memory_order_release);
        return manager;
    }();
    return *s_Manager;
}

MemoryManager::MemoryManager()
    : m_NumAllocators(0)
    , m_Allocators{}
    , m_IsInitializedDefaultAllocators(false)
    , m_IsActive(false)
    , m_DefaultAllocatorsSuppressed(false)
    , m_FrameTempAllocator(nullptr)
    , m_FallbackAllocator(nullptr)
    , m_FallbackTempCount(0)
    , m_CustomAllocatorMutex(nullptr)
    , m_CustomAllocators{}
    , m_NextFreeCustomAllocatorIndex(0)
    , m_AllocatorMap{}
{
    m_FallbackAllocator = StaticNew<DynamicHeapAllocator<LowLevelAllocator>>(kFallbackPoolSize, 0, true, "ALLOC_FALLBACK");
    m_CustomAllocatorMutex = StaticNew<Mutex>();
    // Each free slot holds the index of the next free one, and the last holds
    // kMemCustomLabelCount, the end of the list. A slot in use holds an allocator address instead,
    // so any value above kMemCustomLabelCount is a pointer.
    for (int i = 0; i < kMemCustomLabelCount; ++i)
        m_CustomAllocators[i] = static_cast<uintptr_t>(i + 1);
    // With the map filled, a fixed label finds an allocator even before the real ones are built.
    for (BaseAllocator*& entry : m_AllocatorMap)
        entry = m_FallbackAllocator;
}

bool MemoryManager::IsMainThreadForMemory()
{
    return IsMainThread();
}

int MemoryManager::GetFallbackTempAllocationCount() const
{
    // Relaxed is enough for a plain counter that publishes no other data.
    return m_FallbackTempCount.load(std::memory_order_relaxed);
}

// Keeps the pointer without owning it. The order of registration is the order in which
// GetAllocatorContainingBlock searches and AppendMemoryOverview lists.
void MemoryManager::RegisterAllocator(BaseAllocator* allocator)
{
    if (m_NumAllocators >= kMaxAllocators)
    {
        std::fputs("Too many allocators registered with the memory manager.\n", stderr);
        __builtin_trap();
    }
    m_Allocators[m_NumAllocators++] = allocator;
}

// Every fixed label is first pointed at the default allocator, then some are redirected. The fill
// has to come first, or it would undo the special mappings; a label not named further down stays
// on the default one.
void MemoryManager::CreateDefaultAllocators()
{
    BaseAllocator* defaultAllocator = StaticNew<TalvoDefaultAllocator<LowLevelAllocator>>("ALLOC_DEFAULT", kThreadCachedHeaps);
    RegisterAllocator(defaultAllocator);
    for (BaseAllocator*& entry : m_AllocatorMap)
        entry = defaultAllocator;

    BaseAllocator* tempJob = StaticNew<ThreadsafeLinearAllocator>(kTempJobBlockSize, kTempJobBlockCount, "ALLOC_TEMP_JOB");
    RegisterAllocator(tempJob);
    m_AllocatorMap[kMemTempJobAlloc] = tempJob;

    BaseAllocator* newDelete = StaticNew<IphoneNewLabelAllocator>("IOS new_delete", kThreadCachedHeaps);
    RegisterAllocator(newDelete);
    m_AllocatorMap[kMemNewDelete] = newDelete;

    BaseAllocator* gameObject = StaticNew<TalvoDefaultAllocator<LowLevelAllocator>>("ALLOC_GAMEOBJECT", kThreadCachedHeaps);
    RegisterAllocator(gameObject);
    BaseAllocator* gfx = StaticNew<TalvoDefaultAllocator<LowLevelAllocator>>("ALLOC_GFX", kThreadCachedHeaps);
    RegisterAllocator(gfx);
    BaseAllocator* profiler = StaticNew<TalvoDefaultAllocator<LowLevelAllocator>>("ALLOC_PROFILER", kThreadCachedHeaps);
    RegisterAllocator(profiler);

    for (MemoryLabel label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry,
                              kMemTexture})
        m_AllocatorMap[label] = gfx;
    m_AllocatorMap[kMemBaseObject] = gameObject;
    for (MemoryLabel label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_AllocatorMap[label] = profiler;
}

// The frame temp mapping is written after CreateDefaultAllocators, which overwrites the whole map.
// m_IsActive is set last, because Allocate uses the map and m_FrameTempAllocator without a check
// once it reads true.
void MemoryManager::InitializeDefaultAllocators()
{
    if (HasCommandLineArgument("debugallocator"))
        m_DefaultAllocatorsSuppressed = false;
    if (!m_DefaultAllocatorsSuppressed)
        CreateDefaultAllocators();

    m_FrameTempAllocator = StaticNew<TLSAllocator<StackAllocator>>("ALLOC_TEMP_THREAD");
    m_AllocatorMap[kMemTempAlloc] = m_FrameTempAllocator;
    RegisterAllocator(m_FrameTempAllocator);

    m_IsInitializedDefaultAllocators = true;
    m_IsActive = true;
}

// Gives the calling thread its temp stack, 1 MiB on the main thread's first call and 64 KiB
// otherwise, unless tempSize says differently. A thread that arrives before the main thread has
// finished the set-up leaves without a stack, and a repeated call changes nothing.
void MemoryManager::ThreadInitialize(size_t tempSize)
{
    size_t size;
    MemoryLabel overflowLabel;
    if (IsMainThread() && !m_IsInitializedDefaultAllocators)
    {
        InitializeDefaultAllocators();
        size = kMainThreadTempSize;
        overflowLabel = kMemTempJobAlloc;
    }
    else
    {
        size = kWorkerThreadTempSize;
        overflowLabel = kMemTempOverflow;
    }
    if (m_DefaultAllocatorsSuppressed || m_FrameTempAllocator == nullptr || !m_IsActive)
        return;
    if (m_FrameTempAllocator->GetCurrentThreadAllocator() != nullptr)
        return; // this thread already has its stack
    if (tempSize != 0)
        size = tempSize;
    // The stack object is itself a labelled allocation, served by the allocators set up above.
    StackAllocator* stack = TALVO_NEW(StackAllocator, kMemManager)(size, overflowLabel, "ALLOC_TEMP_THREAD");
    if (stack != nullptr)
        m_FrameTempAllocator->ThreadInitialize(stack);
}

// Each registered allocator drops its per-thread state while the manager is still active.
// m_IsInitializedDefaultAllocators stays true, so a later ThreadInitialize on the main thread does
// not build the allocators again.
void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (!IsMainThread())
        return;

    // From here on the fallback heap serves every allocation (the static destructors').
    // The allocators stay, in the static area: a block they made that is freed later (by
    // a static's destructor, or by a caller up the stack of this clean-up once it returns)
    // goes back to its allocator instead of being dropped, lost to the process.
    m_IsActive = false;
    // Cleared only after m_IsActive, since the active paths of Allocate and Deallocate use this
    // pointer without a null check.
    m_FrameTempAllocator = nullptr;
    for (BaseAllocator*& entry : m_AllocatorMap)
        entry = m_FallbackAllocator;
}

void MemoryManager::SetTempAllocatorSize(size_t size)
{
    // Does nothing before the set-up and after the main thread's clean-up.
    if (m_FrameTempAllocator != nullptr)
        m_FrameTempAllocator->SetCurrentThreadBlockSize(size);
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

// Fixed labels are read without a lock, custom ones under the mutex. Null means the label is out
// of range or its slot is free. The lock covers the lookup only, so a custom allocator must stay
// alive while callers still use its label.
BaseAllocator* MemoryManager::GetAllocator(MemoryLabel label)
{
    if (label >= 0 && label < kMemLabelCount)
        return m_AllocatorMap[label];
    int slot = static_cast<int>(label) - kMemFirstCustomLabel;
    if (slot < 0 || slot >= kMemCustomLabelCount)
        return nullptr;
    Mutex::AutoLock lock(*m_CustomAllocatorMutex);
    uintptr_t value = m_CustomAllocators[slot];
    return value <= static_cast<uintptr_t>(kMemCustomLabelCount) ? nullptr : reinterpret_cast<BaseAllocator*>(value);
}

// Pops the head of the free list. On a new manager the head is 0 and slot 0 holds 1, so the first
// call returns kMemFirstCustomLabel and leaves the head at 1. The allocator must not be null, as a
// stored 0 would read as a link.
MemoryLabel MemoryManager::AddCustomAllocator(BaseAllocator* allocator)
{
    Mutex::AutoLock lock(*m_CustomAllocatorMutex);
    int slot = m_NextFreeCustomAllocatorIndex;
    if (slot >= kMemCustomLabelCount)
        return static_cast<MemoryLabel>(-1);
    m_NextFreeCustomAllocatorIndex = static_cast<int>(m_CustomAllocators[slot]);
    m_CustomAllocators[slot] = reinterpret_cast<uintptr_t>(allocator);
    return static_cast<MemoryLabel>(kMemFirstCustomLabel + slot);
}

void MemoryManager::RemoveCustomAllocator(MemoryLabel label)
{
    int slot = static_cast<int>(label) - kMemFirstCustomLabel;
    if (slot < 0 || slot >= kMemCustomLabelCount)
        return;
    Mutex::AutoLock lock(*m_CustomAllocatorMutex);
    // The slot is already free. Pushing it a second time could link it to itself and hand the same
    // label out twice.
    if (m_CustomAllocators[slot] <= static_cast<uintptr_t>(kMemCustomLabelCount))
        return;
    // The freed slot becomes the head and is the next one reused: with the head at 2, removing
    // slot 0 stores 2 in it and sets the head to 0.
    m_CustomAllocators[slot] = static_cast<uintptr_t>(m_NextFreeCustomAllocatorIndex);
    m_NextFreeCustomAllocatorIndex = slot;
}

// A label without an allocator (a free custom slot) is served by the default one.
// Fixed labels are a table read here, without the call.
inline BaseAllocator* MemoryManager::AllocatorForLabel(MemoryLabel label)
{
    // The unsigned cast folds both range checks into one, as a negative label turns into a very
    // large number.
    if (static_cast<unsigned>(label) < static_cast<unsigned>(kMemLabelCount))
        return m_AllocatorMap[label];
    BaseAllocator* allocator = GetAllocator(label);
    return allocator != nullptr ? allocator : m_AllocatorMap[kMemDefault];
}

void* MemoryManager::Allocate(size_t size, size_t align, MemoryLabel label, uint32_t options, const char* file, int line)
{
    // A request for nothing still gets a block of its own, which can be freed like any other.
    if (size == 0)
        size = 1;
    align = RaiseAlignment(align);
    if (SizeOverflows(size, align))
    {
        ReportOverflow(options, 1087, 1091);
        return nullptr;
    }
    if (!m_IsActive)
    {
        // Counts temp blocks taken from the fallback heap; Deallocate takes them off again while
        // the manager is inactive.
        if (label >= kMemTempLabels && label < kMemRegularLabels)
            m_FallbackTempCount.fetch_add(1, std::memory_order_relaxed);
        // A null from the fallback heap is returned without an out-of-memory report.
        return m_FallbackAllocator->Allocate(size, static_cast<int>(align));
    }
    if (label == kMemTempAlloc)
    {
        if (void* p = m_FrameTempAllocator->Allocate(size, static_cast<int>(align)))
            return p;
        // The block now comes from another allocator although the caller still holds it as
        // kMemTempAlloc. Deallocate makes the same switch when the frame temp allocator turns the
        // pointer down.
        label = kMemTempOverflow;
    }
    void* p = AllocatorForLabel(label)->Allocate(size, static_cast<int>(align));
    if (p == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
        ReportOutOfMemory(size, align, label, line, file);
    return p;
}

void MemoryManager::Deallocate(void* p, MemoryLabel label)
{
    if (p == nullptr)
        return;
    if (!m_IsActive)
    {
        if (label >= kMemTempLabels && label < kMemRegularLabels)
            m_FallbackTempCount.fetch_sub(1, std::memory_order_relaxed);
        // The label says nothing about the owner here, since the block may date from before the
        // clean-up, so the owner is searched for.
        DeallocateAnyLabel(p);
        return;
    }
    if (label == kMemTempAlloc)
    {
        if (m_FrameTempAllocator->TryDeallocate(p))
            return;
        label = kMemTempOverflow;
    }
    if (label == kMemTempJobAlloc)
    {
        BaseAllocator* allocator = GetAllocator(label);
        // The block may belong elsewhere: one made before the set-up lies in the fallback heap,
        // and Reallocate can move one to kMemTempOverflow.
        if (allocator->Contains(p))
        {
            allocator->Deallocate(p);
            return;
        }
        DeallocateAnyLabel(p);
        return;
    }
    // The label's allocator is tried first because it is the usual owner; the search runs only
    // when it refuses the block.
    if (!AllocatorForLabel(label)->TryDeallocate(p))
        DeallocateAnyLabel(p);
}

void MemoryManager::DeallocateAnyLabel(void* p)
{
    if (p == nullptr)
        return;
    if (BaseAllocator* owner = GetAllocatorContainingBlock(p))
    {
        owner->Deallocate(p);
        return;
    }
    // While active, a block that no allocator claims is taken to come from the system heap. While
    // inactive it is left alone.
    if (m_IsActive)
        std::free(p);
}

// Asks the registered allocators, then the fallback heap, then the custom ones, and the frame temp
// allocator last. The cost grows with the number of allocators, so callers try the label's own one
// first where they can. Null means nobody claims the block.
BaseAllocator* MemoryManager::GetAllocatorContainingBlock(const void* p)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator != m_FrameTempAllocator && allocator->IsAssigned() && allocator->Contains(p))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(p))
        return m_FallbackAllocator;
    {
        // The inner scope releases the mutex before the frame temp allocator is asked.
        Mutex::AutoLock lock(*m_CustomAllocatorMutex);
        for (uintptr_t value : m_CustomAllocators)
        {
            if (value > static_cast<uintptr_t>(kMemCustomLabelCount))
            {
                BaseAllocator* allocator = reinterpret_cast<BaseAllocator*>(value);
                if (allocator->Contains(p))
                    return allocator;
            }
        }
    }
    if (m_FrameTempAllocator != nullptr && m_FrameTempAllocator->Contains(p))
        return m_FrameTempAllocator;
    return nullptr;
}

// Resizes in the label's allocator when that one holds the block; otherwise makes a new block,
// copies and frees the old one through its owner. A null p acts as Allocate, and size 0 frees p
// and returns null. If the new block cannot be made in the moving path, p is still valid and still
// the caller's.
void* MemoryManager::Reallocate(void* p, size_t size, size_t align, MemoryLabel label, uint32_t options, const char* file,
                                int line)
{
    if (p == nullptr)
        return Allocate(size, align, label, options, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    align = RaiseAlignment(align);
    if (SizeOverflows(size, align))
    {
        ReportOverflow(options, 1165, 1169);
        return nullptr;
    }
    if (!m_IsActive)
    {
        // A block the allocators made before the clean-up moves to the fallback heap.
        BaseAllocator* owner = GetAllocatorContainingBlock(p);
        if (owner == nullptr || owner == m_FallbackAllocator)
            return m_FallbackAllocator->Reallocate(p, size, static_cast<int>(align));
        void* np = m_FallbackAllocator->Allocate(size, static_cast<int>(align));
        if (np == nullptr)
            return nullptr;
        // The old size has to be read before the block goes back to its owner.
        const size_t oldSize = owner->GetBlockSize(p);
        // Copies the smaller of the two sizes: 100 bytes shrunk to 40 copy 40, and 100 grown to
        // 200 copy 100 and leave the rest uninitialised.
        std::memcpy(np, p, oldSize < size ? oldSize : size);
        owner->Deallocate(p);
        return np;
    }

    if (label >= kMemTempLabels && label < kMemRegularLabels)
    {
        BaseAllocator* allocator = label == kMemTempAlloc ? m_FrameTempAllocator : GetAllocator(label);
        if (label == kMemTempOverflow || allocator->Contains(p))
        {
            if (void* np = allocator->Reallocate(p, size, static_cast<int>(align)))
                return np;
        }
        // The temp labels have nowhere further to go after kMemTempOverflow, so failure here is
        // final.
        if (label == kMemTempOverflow)
        {
            if (!(options & kAllocateOptionReturnNullIfOutOfMemory))
                ReportOutOfMemory(size, align, label, line, file);
            return nullptr;
        }
        // Once more under TempOverflow: a new block there, the old one back to its owner.
        label = kMemTempOverflow;
    }
    else
    {
        BaseAllocator* allocator = AllocatorForLabel(label);
        // When this is false the block lives elsewhere, for instance in the fallback heap from
        // before the set-up, and the code below moves it to the label's allocator.
        if (allocator->Contains(p))
        {
            void* np = allocator->Reallocate(p, size, static_cast<int>(align));
            if (np == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
                ReportOutOfMemory(size, align, label, line, file);
            return np;
        }
    }

    void* np = Allocate(size, align, label, options, file, line);
    if (np == nullptr)
        return nullptr;
    BaseAllocator* owner = GetAllocatorContainingBlock(p);
    // Without an owner the block is treated as a system one, whose usable size may exceed what was
    // asked for; the copy is therefore also bounded by the new size.
    size_t oldSize = owner != nullptr ? owner->GetBlockSize(p) : malloc_usable_size(p);
    std::memcpy(np, p, oldSize < size ? oldSize : size);
    if (owner != nullptr)
        owner->Deallocate(p);
    else
        std::free(p);
    return np;
}

// Lists registered allocators only, so the fallback heap and custom allocators do not appear.
// Growing the string allocates under kMemTempAlloc.
void AppendMemoryOverview(TempString& out)
{
    MemoryManager& manager = GetMemoryManager();
    out += "Memory overview\n\n";
    char line[512];
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
    {
        BaseAllocator* allocator = manager.GetAllocatorAt(i);
        std::snprintf(line, sizeof(line), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                      allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(),
                      allocator->GetReservedMemorySize());
        out += line;
    }
}

size_t FormatMemoryOverview(char* buffer, size_t bufferSize)
{
    // There is no room even for the terminator, so the buffer is not touched.
    if (bufferSize == 0)
        return 0;
    TempString text;
    AppendMemoryOverview(text);
    // Keeps one byte for the terminator: a 16-byte buffer takes at most 15 characters.
    size_t n = text.size() < bufferSize - 1 ? text.size() : bufferSize - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

void ReportOutOfMemory(size_t size, size_t align, MemoryLabel label, int line, const char* file)
{
    // Building the report allocates; a failure inside it must not report again.
    if (t_ReportingOutOfMemory)
        return;
    t_ReportingOutOfMemory = true;
    try
    {
        TempString text;
        // Reserved at once, so that the appends need no further memory until the text passes 30720
        // bytes.
        text.reserve(30720);
        char line1[512];
        text += "Could not allocate memory: System out of memory!\n";
        std::snprintf(line1, sizeof(line1), "Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size,
                      static_cast<int>(align), GetMemoryLabelName(label));
        text += line1;
        std::snprintf(line1, sizeof(line1), "Allocation happend at: Line:%d in %s\n", line, file ? file : "");
        text += line1;
        AppendMemoryOverview(text);
        // The text goes in as an argument, so a percent sign in a path or name is not read as a
        // format.
        PrintConsole("%s", text.c_str());
        LogString(text.c_str(), 0, "", 1045, kLogFlagsOutOfMemory);
    }
    catch (...)
    {
        PrintConsole("%s", "Could not allocate memory: System out of memory!\n");
    }
    // Reached after success and after the catch alike; left set, the flag would silence this
    // thread's later reports.
    t_ReportingOutOfMemory = false;
}

void* AllocateWithLabel(size_t size, MemoryLabel label, size_t align, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, align, label, 0, file, line);
}

// Being noexcept, it ends the program if an exception escapes from Deallocate.
void FreeLabelledNoThrow(void* p, MemoryLabel label) noexcept
{
    GetMemoryManager().Deallocate(p, label);
}

void* ReallocateLabelled(void* p, size_t size, size_t align, MemoryLabel label, uint32_t options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(p, size, align, label, options, file, line);
}

// Bypasses the manager, so the block belongs to no allocator and is a plain calloc block.
void* AllocateZeroedSystem(size_t count, size_t size)
{
    // Dividing avoids the wrap that count * size could have: with a 64-bit size_t and size 16, a
    // count of 2^60 exceeds SIZE_MAX / 16 and is refused. Size 0 is tested first to avoid dividing
    // by zero.
    if (size != 0 && count > SIZE_MAX / size)
    {
        LogString("Overflow in memory allocator.", 0, "", 848, kLogFlagsError);
        return nullptr;
    }
    return std::calloc(count, size);
}
