/*
 * Provides the process-wide services under managed code: the collector and allocation, the map
 * from class word to class, images, threads with their shadow stacks, GC handles, exceptions and
 * internal calls. Allocations pass through EnsureCollector, which starts the collector once and
 * later applies changes of marking mode. An object's first word leads to its class through a table
 * that RegisterVTable fills and ClassOfVTable reads without a lock. Managed exceptions travel as
 * C++ exceptions that hold a GC handle, so the collector keeps their object alive in flight.
 * Images and their indexes are guarded by MetadataMutex, while handles and internal calls have
 * their own mutexes.
 */
#include "Platform/AotRuntime/AotRuntime.h"

#include <sched.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Platform/AotRuntime/AotDeclare.h"
#include "Platform/AotRuntime/AotGC.h"

namespace aot
{
struct Domain
{
    std::string name;
};

struct ThreadRecord
{
    // Set only when ThreadAttach itself registered the thread, so that ThreadDetach undoes no
    // registration made elsewhere.
    bool registeredWithCollector = false;
    bool isMain = false;
};

// constinit rules out a run-time initialiser, so an access needs no guard check. The initial-exec
// model puts the variable at a fixed offset from the thread pointer, which keeps access to it
// cheap.
constinit thread_local FrameStack t_FrameStack __attribute__((tls_model("initial-exec"))) = {};

namespace
{
// The frames past the inline array, outermost first.
thread_local std::vector<FrameInfo> t_DeepFrames;

// Starts the thread with an empty stack and opens the inline array up to its capacity.
// DetachFrames closes it again by setting the limit to 0.
void AttachFrames()
{
    t_FrameStack.depth = 0;
    t_FrameStack.attached = true;
    t_FrameStack.inlineLimit = FrameStack::kCapacity;
    t_DeepFrames.clear();
}

void DetachFrames()
{
    t_FrameStack.depth = 0;
    t_FrameStack.attached = false;
    t_FrameStack.inlineLimit = 0;
    t_DeepFrames.clear();
}
} // namespace

// depth counts inline and deep frames together, so it can exceed kCapacity. CurrentFrames clamps
// it before indexing the inline array.
void PushDeepFrame(const FrameInfo& frame)
{
    t_DeepFrames.push_back(frame);
    ++t_FrameStack.depth;
}

// Undoes one PushDeepFrame. The test is needed because pop_back on an empty vector is undefined.
void PopDeepFrame()
{
    if (!t_DeepFrames.empty())
        t_DeepFrames.pop_back();
    --t_FrameStack.depth;
}

namespace
{
std::once_flag s_CollectorOnce;
// 0 before start-up, 1 running, 2 running with a change of marking mode to apply
// outside the collector's lock (the allocation that sees it applies it).
enum : uint8_t
{
    kCollectorDown = 0,
    kCollectorUp = 1,
    kCollectorModeChange = 2,
};
std::atomic<uint8_t> s_CollectorState{kCollectorDown};
// Written before the state changes to kCollectorModeChange, so the thread that picks up the change
// reads the new wish.
std::atomic<bool> s_WantHelperMarkers{false};
std::mutex s_MarkingModeMutex;
// The collector's own stop function, saved at start-up. Putting it back is what allows helper
// threads to mark again.
GC_stop_func s_NeverStop = nullptr;
// Blocks that the collector does not clear, pointer-free and scanned (its own kinds clear
// large blocks); only for sizes past half a heap block, which per-thread lists never serve.
int s_UnclearedAtomicKind = 0;
int s_UnclearedScannedKind = 0;
// The limit itself still takes the ordinary path: 2048 bytes use the collector's own kinds, 2049
// bytes the uncleared ones.
constexpr size_t kLargeBlockBytes = 2048;
std::atomic<bool> s_Initialized{false};
std::atomic<ErrorHandler> s_ErrorHandler{nullptr};
Domain* s_Domain = nullptr;
thread_local ThreadRecord* t_Thread = nullptr;
ThreadRecord* s_MainThread = nullptr;

#if defined(TALVO_AOT_NEVER_COLLECT)
// In this mode the collector is disabled, CollectGarbage does nothing and AllocateInstance
// registers no finalizers.
constexpr bool kCollect = false;
#else
constexpr bool kCollect = true;
#endif

// Class word to class. Insert-only open addressing; readers take no lock.
constexpr size_t kVTableMapSize = 1u << 16;
// Keys and values are parallel arrays. A value is written before its key is published and neither
// changes afterwards, so a reader that has seen the key may read the plain value.
std::atomic<const void*> s_VTableKeys[kVTableMapSize];
Class* s_VTableValues[kVTableMapSize];
std::mutex s_VTableMutex;

// Table addresses are aligned, so their low bits hardly differ. The shifts and the multiplication
// bring the high bits down into the 16 bits that pick a slot.
size_t HashPointer(const void* p)
{
    uint64_t x = reinterpret_cast<uintptr_t>(p);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return static_cast<size_t>(x);
}
} // namespace

// Decides whether a library's static data is scanned for references. Unknown paths count as roots,
// because skipping data that holds the only reference to an object would let it be freed while in
// use. "/usr/lib/libm.so.6" is skipped, while "/usr/lib/libgc.so.1" and "/opt/app/plugin.so" are
// scanned.
bool LibraryDataIsRoot(const char* name)
{
    if (name == nullptr || *name == '\0')
        return true; // the program itself
    for (const char* folder : {"/lib/", "/lib64/", "/usr/lib/", "/usr/lib64/"})
        if (std::strncmp(name, folder, std::strlen(folder)) == 0)
            return std::strstr(name, "/libgc.") != nullptr || std::strstr(name, "/ld-linux") != nullptr;
    return true;
}

// The setting can only lower the count. With 8 CPUs "4" gives 4, while "12", "0" and "4x" are
// ignored and leave 8. The upper limit is applied last in either case.
int32_t CollectorMarkerCount(int32_t allowedCpus, const char* setting)
{
    int32_t count = allowedCpus < 1 ? 1 : allowedCpus;
    if (setting != nullptr && *setting != '\0')
    {
        char* end = nullptr;
        const long asked = std::strtol(setting, &end, 10);
        if (end != setting && *end == '\0' && asked >= 1 && asked < count)
            count = static_cast<int32_t>(asked);
    }
    return count < kMaxCollectorMarkers ? count : kMaxCollectorMarkers;
}

namespace
{
// Counts the CPUs this process may run on, which can be fewer than the machine has. If the query
// fails, one is assumed.
int32_t AllowedCpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return CPU_COUNT(&set);
}

// Installed as the collector's stop function while the heap is small: it never stops a
// collection, and a stop function of our own makes the collector mark on the collecting
// thread alone, so its helpers stay asleep.
int MarkWithoutHelpers()
{
    return 0;
}

// Called by the collector with its lock held (or the world stopped): only notes the mode
// the next collections want.
void OnCollectionEvent(GC_EventType event)
{
    if (event != GC_EVENT_END)
        return;
    // Compared at the end of each collection, so the mode follows the heap in both directions as
    // it grows or shrinks.
    const bool want = GC_get_heap_size() >= kHelperMarkingHeapBytes;
    // The state changes only when the wish does. As long as the heap stays on one side of the
    // threshold, allocations keep to their fast path.
    if (want != s_WantHelperMarkers.load(std::memory_order_relaxed))
    {
        s_WantHelperMarkers.store(want, std::memory_order_relaxed);
        s_CollectorState.store(kCollectorModeChange, std::memory_order_release);
    }
}

// The exchange lets a single thread take each change. The state is reset before the wish is read,
// so a change that arrives in between sets it again and is applied by a later allocation. The
// mutex keeps two such threads from installing their stop functions out of order.
void ApplyMarkingMode()
{
    uint8_t expected = kCollectorModeChange;
    if (!s_CollectorState.compare_exchange_strong(expected, kCollectorUp, std::memory_order_acq_rel))
        return;
    std::lock_guard<std::mutex> lock(s_MarkingModeMutex);
    GC_set_stop_func(s_WantHelperMarkers.load(std::memory_order_relaxed) ? s_NeverStop : &MarkWithoutHelpers);
}

// Static tables that hold no managed reference: not roots, so not scanned at every
// collection.
void ExcludeFromRoots(const void* begin, size_t bytes)
{
    auto* low = const_cast<char*>(static_cast<const char*>(begin));
    GC_exclude_static_roots(low, low + bytes);
}
} // namespace

void EnsureCollector()
{
    // Every allocation asks; once the collector is up that is one load.
    const uint8_t state = s_CollectorState.load(std::memory_order_acquire);
    if (state == kCollectorUp)
        return;
    // A pending change is applied here, on the allocating thread, because the event callback runs
    // while the collector holds its lock.
    if (state == kCollectorModeChange)
    {
        ApplyMarkingMode();
        return;
    }
    // Threads that arrive during start-up wait here until it is complete. The marker count must be
    // set before GC_INIT, which starts the helper threads.
    std::call_once(s_CollectorOnce, [] {
        GC_set_markers_count(static_cast<unsigned>(CollectorMarkerCount(AllowedCpuCount(), std::getenv(kCollectorMarkersVariable))));
        // Finalizers then run only when RunPendingFinalizers asks for them, not in the middle of
        // some allocation.
        GC_set_finalize_on_demand(1);
        GC_register_has_static_roots_callback(
            [](const char* name, void*, size_t) -> int { return LibraryDataIsRoot(name) ? 1 : 0; });
        GC_INIT();
        // Needed before ThreadAttach can register other threads.
        GC_allow_register_threads();
        GC_set_min_bytes_allocd(kCollectionAllocationBudget);
        // In both calls the third argument says whether the block's size is added to the scan
        // length, and the last one, 0, turns off clearing. With the first that makes 0 bytes
        // scanned, with the second the whole block.
        s_UnclearedAtomicKind = static_cast<int>(GC_new_kind(GC_new_free_list(), GC_DS_LENGTH, 0, 0)); // scans 0 bytes
        s_UnclearedScannedKind = static_cast<int>(GC_new_kind(GC_new_free_list(), GC_DS_LENGTH, 1, 0)); // scans all
        // Each table has 65536 entries, which is 512 KiB with 8-byte pointers. Left in, both would
        // be scanned at every collection.
        ExcludeFromRoots(s_VTableKeys, sizeof(s_VTableKeys));
        ExcludeFromRoots(s_VTableValues, sizeof(s_VTableValues));
        // Must be read before the next call replaces it, or the original function would be lost
        // and helpers could not be enabled later.
        s_NeverStop = GC_get_stop_func();
        GC_set_stop_func(&MarkWithoutHelpers); // the heap starts small
        GC_set_on_collection_event(&OnCollectionEvent);
        if (!kCollect)
            GC_disable();
        // Stored last, so a thread that sees the running state on the fast path also sees all the
        // settings above.
        s_CollectorState.store(kCollectorUp, std::memory_order_release);
    });
}

int32_t CollectorMarkerThreads()
{
    EnsureCollector();
    // The collector reports helpers only, so one is added for the collecting thread itself: 3
    // helpers give 4.
    return GC_get_parallel() + 1;
}

bool CollectorWakesHelperMarkers()
{
    EnsureCollector();
    return GC_get_parallel() > 0 && s_WantHelperMarkers.load(std::memory_order_relaxed);
}

bool CollectionEnabled()
{
    return kCollect;
}

void* GCAlloc(size_t size)
{
    EnsureCollector();
    return GC_MALLOC(size); // zero-filled
}

// Clears the block itself, because pointer-free memory does not come zeroed from the collector.
void* GCAllocAtomic(size_t size)
{
    void* memory = GCAllocAtomicUncleared(size);
    if (memory != nullptr)
        std::memset(memory, 0, size);
    return memory;
}

// The contents are undefined at any size, so the caller has to write the whole block before
// reading it.
void* GCAllocAtomicUncleared(size_t size)
{
    EnsureCollector();
    // The collector clears a large block of its own kinds; ours are left as they are, for
    // a caller that writes all of it.
    if (size > kLargeBlockBytes)
        return GC_generic_malloc(size, s_UnclearedAtomicKind);
    return GC_MALLOC_ATOMIC(size);
}

// Small blocks happen to come zeroed and large ones do not, so a caller must not count on zeros.
void* GCAllocUncleared(size_t size)
{
    EnsureCollector();
    // Scanned: whatever the block held before it is written is only a conservative guess
    // that keeps garbage alive a little longer, never a fault.
    if (size > kLargeBlockBytes)
        return GC_generic_malloc(size, s_UnclearedScannedKind);
    return GC_MALLOC(size);
}

void CopyIntoNewBlock(void* destination, const void* source, size_t bytes)
{
    // Measured on 120,000-byte arrays: fetching 4 KiB ahead of the stores, a line at a
    // time, halves the copy; farther ahead the early lines are evicted before use.
    constexpr size_t kAhead = 4096;
    constexpr size_t kLine = 64;
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    // Below 8192 bytes the prefetch distance would cover half the block or more, so a plain copy
    // is used.
    if (bytes < 2 * kAhead)
    {
        std::memcpy(to, from, bytes);
        return;
    }
    // Fetches the first 4096 bytes, 64 lines, which the loop below never reaches because it always
    // fetches 4096 bytes ahead.
    for (size_t line = 0; line < kAhead; line += kLine)
        __builtin_prefetch(to + line, 1);
    size_t done = 0;
    // The condition keeps each prefetch inside the block. For 8192 bytes the loop copies 64 lines
    // and stops at 4096, and the final memcpy moves the remaining 4096.
    for (; done + kAhead < bytes; done += kLine)
    {
        __builtin_prefetch(to + done + kAhead, 1);
        std::memcpy(to + done, from + done, kLine); // a constant size: inline moves
    }
    std::memcpy(to + done, from + done, bytes - done);
}

void RegisterVTable(const void* vtable, Class* klass)
{
    if (vtable == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_VTableMutex);
    // The table size is a power of two, so the mask does the work of a modulo, both here and when
    // the probe wraps from the last slot to the first.
    size_t index = HashPointer(vtable) & (kVTableMapSize - 1);
    for (size_t probe = 0; probe < kVTableMapSize; ++probe, index = (index + 1) & (kVTableMapSize - 1))
    {
        // A relaxed load is enough here, since all writers hold the mutex.
        const void* key = s_VTableKeys[index].load(std::memory_order_relaxed);
        if (key == vtable)
            return; // first registration wins
        if (key == nullptr)
        {
            // The order matters: the release store of the key publishes the value. The other way
            // round, a reader without the lock could find the key and read a null class.
            s_VTableValues[index] = klass;
            s_VTableKeys[index].store(vtable, std::memory_order_release);
            return;
        }
    }
    ReportError("Too many managed classes: the class table is full.");
}

Class* ClassOfVTable(const void* vtable)
{
    size_t index = HashPointer(vtable) & (kVTableMapSize - 1);
    for (size_t probe = 0; probe < kVTableMapSize; ++probe, index = (index + 1) & (kVTableMapSize - 1))
    {
        const void* key = s_VTableKeys[index].load(std::memory_order_acquire);
        if (key == vtable)
            return s_VTableValues[index];
        // Entries are never removed, so an empty slot proves that the table address was never
        // registered.
        if (key == nullptr)
            return nullptr;
    }
    return nullptr;
}

// Copies the offset-to-top, type-info and virtual slots of a table made by the
// compiler, so that classes made at run time get a class word of their own.
void* CloneVTable(const void* source, int32_t virtualSlots)
{
    // A class word points past two header words, the offset-to-top and the type info. For 3
    // virtual slots, 5 words are copied starting 2 before the source, and the result points at the
    // third. That is not the start of the allocated block, so it cannot be passed to free as it
    // is.
    const size_t slots = 2 + static_cast<size_t>(virtualSlots);
    auto* copy = static_cast<const void**>(std::malloc(sizeof(void*) * slots));
    std::memcpy(copy, static_cast<const void* const*>(source) - 2, sizeof(void*) * slots);
    return copy + 2;
}

// Reads the table pointer in the object's first word. Null for a null object, and also for one
// whose table was never registered.
Class* ObjectGetClass(const System::Object* object)
{
    if (object == nullptr)
        return nullptr;
    return ClassOfVTable(*reinterpret_cast<const void* const*>(object));
}

// The innermost construction on this thread, linked through previous to those it is nested in.
thread_local const ConstructionRecord* t_Constructing = nullptr;

Class* ObjectGetRuntimeClass(const System::Object* object)
{
    // While a C++ base constructor runs, the class word names the base. The record supplies the
    // class that is really being built.
    for (const ConstructionRecord* record = t_Constructing; record != nullptr; record = record->previous)
        if (record->object == object)
            return record->klass;
    return ObjectGetClass(object);
}

// ---- Errors ---------------------------------------------------------------------

void SetErrorHandler(ErrorHandler handler)
{
    s_ErrorHandler.store(handler);
}

// Text beyond 2047 characters is cut off. An installed handler replaces the default log output
// rather than adding to it.
void ReportError(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (ErrorHandler handler = s_ErrorHandler.load())
        handler(buffer);
    else
        ErrorString(buffer);
}

// ---- Images --------------------------------------------------------------------

namespace
{
// The images and their indexes live as long as the process (classes point into them to
// the end), never destroyed: a static's destructor runs after the memory manager's
// clean-up, which no longer takes blocks back.
std::vector<Image*>& Images()
{
    static auto* const images = new std::vector<Image*>();
    return *images;
}
// Asking for an image without an index creates an empty one, so even a lookup can change the map.
// Callers must hold MetadataMutex.
std::unordered_map<std::string, Class*>& ImageIndex(const Image* image)
{
    static auto* const indexes = new std::unordered_map<const Image*, std::unordered_map<std::string, Class*>>();
    return (*indexes)[image];
}
// Prefixes the enclosing classes from the inside out, so Inner within Outer becomes "Outer/Inner",
// the form that ResolveTypeName produces.
std::string LookupName(const Class* klass)
{
    std::string name = klass->name;
    for (const Class* outer = klass->declaringClass; outer != nullptr; outer = outer->declaringClass)
        name = outer->name + "/" + name;
    return name;
}
// The null character cannot occur in either C string, so it separates them unambiguously: "A.B"
// with "C" and "A" with "B.C" get different keys.
std::string IndexKey(const char* nameSpace, const char* name)
{
    std::string key = nameSpace;
    key.push_back('\0');
    key += name;
    return key;
}
} // namespace

Image* FindImage(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    for (Image* image : Images())
        if (image->name == name)
            return image;
    return nullptr;
}

const std::vector<Image*>& GetImages()
{
    // Makes sure the core library is listed before the caller sees the images. The result is the
    // live list, not a copy.
    GetCorlib();
    return Images();
}

void ImageAddClass(Image* image, Class* klass)
{
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    if (image == nullptr || klass == nullptr)
        return;
    auto& index = ImageIndex(image);
    std::string key = IndexKey(klass->nameSpace.c_str(), LookupName(klass).c_str());
    // The first class under a name stays and later ones are dropped without an error, so
    // registering the same class twice is harmless.
    if (index.count(key) != 0)
        return;
    index[key] = klass;
    image->classes.push_back(klass);
    // A class that already belongs to an image keeps it, even when it is listed in a second one.
    if (klass->image == nullptr)
        klass->image = image;
}

Class* Image::FindClass(const char* nameSpace, const char* name) const
{
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    auto& index = ImageIndex(this);
    auto it = index.find(IndexKey(nameSpace, name));
    return it == index.end() ? nullptr : it->second;
}

namespace
{
// Callers must hold MetadataMutex, or two threads could both miss the name and add it twice.
Image* GetOrAddImage(const char* name)
{
    for (Image* image : Images())
        if (image->name == name)
            return image;
    Image* image = new Image();
    image->name = name;
    Images().push_back(image);
    return image;
}
} // namespace

Image* GetCorlib()
{
    // The static runs this once, and other threads wait for it. Code called from here must not
    // call GetCorlib again, because re-entering a static's own initialisation is undefined.
    static Image* corlib = [] {
        std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
        Image* image = GetOrAddImage("mscorlib.dll");
        RegisterCorlibClasses(image);
        return image;
    }();
    return corlib;
}

Image* RegisterImage(const char* name, std::initializer_list<Class* (*)()> classes)
{
    // Called before the lock is taken. GetCorlib acquires its static guard first and MetadataMutex
    // second, and the opposite order could deadlock with another thread that is inside it.
    GetCorlib();
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    Image* image = GetOrAddImage(name);
    for (Class* (*getter)() : classes)
        ImageAddClass(image, getter());
    return image;
}

// ---- Domain, start-up ------------------------------------------------------------

Domain* GetDomain()
{
    static Domain* domain = [] {
        auto* d = new Domain();
        d->name = "Talvo Root Domain";
        return d;
    }();
    return s_Domain != nullptr ? s_Domain : domain;
}

bool IsInitialized()
{
    return s_Initialized.load();
}

// Once initialised, further calls return true and ignore their options. A failed metadata check
// returns before the domain and thread are set up, so the call can be made again with another
// directory.
bool Initialize(const InitOptions& options)
{
    if (s_Initialized.load())
        return true;
    EnsureCollector();
    GetCorlib();
    if (options.managedDirectory != nullptr)
    {
        std::string path = options.managedDirectory;
        // Adds a separator only where one is missing. An empty directory stays empty and gives a
        // path relative to the working directory.
        if (!path.empty() && path.back() != '/')
            path.push_back('/');
        path += kMetadataFileName;
        std::string error;
        if (!CheckMetadataFile(path.c_str(), error))
        {
            ReportError("%s", error.c_str());
            return false;
        }
    }
    Domain* domain = GetDomain();
    if (options.rootDomainName != nullptr)
        domain->name = options.rootDomainName;
    s_Domain = domain;
    // The calling thread becomes the main thread unless it already has a record. ThreadDetach
    // refuses to remove the record made here.
    if (t_Thread == nullptr)
    {
        s_MainThread = new ThreadRecord();
        s_MainThread->isMain = true;
        t_Thread = s_MainThread;
        AttachFrames();
    }
    s_Initialized.store(true);
    return true;
}

void Shutdown()
{
    if (!s_Initialized.load())
        return;
    // What the engine no longer holds is garbage now: collect it and run its finalizers
    // (which release the native halves of managed objects) while the memory manager still
    // takes blocks back. A finalizer may drop the last reference to another finalizable
    // object, so a few rounds.
    for (int round = 0; round < 4; ++round)
    {
        // Ends as soon as a round runs no finalizer. If finalizing A releases B, the first round
        // runs A, the second B, and the third finds nothing.
        CollectGarbage();
        if (RunPendingFinalizers() == 0)
            break;
    }
    // The domain and the thread's record are kept, so Initialize can be called again afterwards.
    s_Initialized.store(false);
}

// ---- Threads ----------------------------------------------------------------------

ThreadRecord* ThreadCurrent()
{
    return t_Thread;
}

ThreadRecord* ThreadAttach(Domain*)
{
    EnsureCollector();
    // A thread that is already attached gets its existing record, so repeated calls do not nest
    // and a single detach ends the attachment.
    if (t_Thread != nullptr)
        return t_Thread;
    auto* record = new ThreadRecord();
    GC_stack_base base;
    // If the thread was registered already, the collector does not answer GC_SUCCESS. The flag
    // then stays false, and detaching leaves that registration alone.
    if (GC_get_stack_base(&base) == GC_SUCCESS)
        record->registeredWithCollector = GC_register_my_thread(&base) == GC_SUCCESS;
    t_Thread = record;
    AttachFrames();
    return record;
}

void ThreadDetach(ThreadRecord* thread)
{
    if (thread == nullptr || thread != t_Thread || thread->isMain)
        return; // only a thread's own record, and never the main thread's
    // From here on the collector no longer scans this thread's stack, so the thread must not keep
    // managed references on it.
    if (thread->registeredWithCollector)
        GC_unregister_my_thread();
    t_Thread = nullptr;
    DetachFrames();
    delete thread;
}

// ---- Collection and finalizers -----------------------------------------------------

void CollectGarbage()
{
    EnsureCollector();
    if (kCollect)
        GC_gcollect();
}

uint64_t CollectedHeapAllocatedBytes()
{
    EnsureCollector();
    return static_cast<uint64_t>(GC_get_total_bytes());
}

// Runs the queued finalizers on the calling thread and returns how many ran, which Shutdown uses
// to know when to stop.
int32_t RunPendingFinalizers()
{
    EnsureCollector();
    return GC_invoke_finalizers();
}

void FinalizerProc(void* object, void*)
{
    auto* managed = static_cast<System::Object*>(object);
    // The call comes from inside the collector's C code. A managed exception is reported here, so
    // the remaining finalizers still get their turn.
    try
    {
        managed->Finalize();
    }
    catch (const ManagedException& e)
    {
        std::string message = StringToUTF8(e.Get() != nullptr ? e.Get()->get_Message() : nullptr);
        Class* klass = ObjectGetClass(managed);
        ReportError("An exception was thrown by the finalizer of %s: %s", klass != nullptr ? klass->fullName.c_str() : "?", message.c_str());
    }
}

// Returns zeroed memory for one instance, or null for a null class or when no memory is left. The
// class word is not written here.
void* AllocateInstance(Class* klass)
{
    if (klass == nullptr)
        return nullptr;
    // An instance is never smaller than the object header, even if its class records a smaller
    // size.
    size_t size = static_cast<size_t>(klass->instanceSize < kObjectHeaderSize ? kObjectHeaderSize : klass->instanceSize);
    void* memory = klass->pointerFree ? GCAllocAtomic(size) : GCAlloc(size);
    // The no-order form lets objects that refer to each other in a cycle be finalized. In return,
    // a finalizer cannot rely on the objects it refers to not having been finalized yet.
    if (memory != nullptr && klass->hasFinalizer && kCollect)
        GC_register_finalizer_no_order(memory, &FinalizerProc, nullptr, nullptr, nullptr);
    return memory;
}

// ---- Shadow stack ---------------------------------------------------------------------

std::string CurrentStackTrace()
{
    // Writes one line per frame, "name ()", innermost first. The text is empty on a thread that is
    // not attached.
    std::string text;
    if (t_Thread == nullptr || !t_FrameStack.attached)
        return text;
    for (const FrameInfo& frame : CurrentFrames())
    {
        text += frame.name != nullptr ? frame.name : "";
        text += " ()\n";
    }
    return text;
}

std::vector<FrameInfo> CurrentFrames()
{
    std::vector<FrameInfo> frames;
    if (t_Thread == nullptr || !t_FrameStack.attached)
        return frames;
    // The newest frames are the deep ones, so they come first, reversed. With two frames beyond
    // the capacity, these two precede the inline frames, which are read from the last index down
    // to 0.
    frames.assign(t_DeepFrames.rbegin(), t_DeepFrames.rend());
    for (int32_t i = std::min(t_FrameStack.depth, FrameStack::kCapacity) - 1; i >= 0; --i)
        frames.push_back(t_FrameStack.frames[i]);
    return frames;
}

// Prefers the method stored in the frame. Otherwise the frame's name is split at its last colon,
// so "Ns.A:Run" looks for Run in the class Ns.A. Null when there is no name or no colon.
const Method* FrameMethod(const FrameInfo& frame)
{
    if (frame.method != nullptr)
        return frame.method;
    if (frame.name == nullptr)
        return nullptr;
    std::string_view name(frame.name);
    size_t colon = name.rfind(':');
    if (colon == std::string_view::npos)
        return nullptr;
    std::string className(name.substr(0, colon));
    std::string methodName(name.substr(colon + 1));
    return ClassFindMethod(ClassFromFullName(className.c_str()), methodName.c_str(), -1, kSearchThisClassOnly);
}

// ---- GC handles ---------------------------------------------------------------------------

namespace
{
// Freed slots wait in a queue this long before reuse, so that a stale handle
// keeps answering null for a while instead of finding a new object.
constexpr size_t kHandleReuseDelay = 1024;
// A handle keeps its slot number above three kind bits, which leaves 29 bits for it in 32.
constexpr uint32_t kMaxHandleSlots = 0x1fffffffu;

// Every slot below used is either in use or waiting in freed, so inUse plus the size of freed
// equals used.
struct HandleTable
{
    std::mutex mutex;
    System::Object** targets = nullptr; // uncollectable, so the collector scans it
    std::vector<uint8_t> kinds;         // kind + 1; 0 when free
    uint32_t capacity = 0;
    uint32_t used = 0; // slots handed out so far (high-water mark)
    size_t inUse = 0;
    std::deque<uint32_t> freed;
};

HandleTable& Handles()
{
    static HandleTable table;
    return table;
}

bool Grow(HandleTable& table)
{
    // Capacity goes 1024, 2048, 4096 and so on, and is then held at the maximum. At the maximum
    // the next test finds no growth and reports failure.
    uint32_t capacity = table.capacity == 0 ? 1024 : table.capacity * 2;
    if (capacity > kMaxHandleSlots)
        capacity = kMaxHandleSlots;
    if (capacity <= table.capacity)
        return false;
    // The new block is allocated and filled before the old one is freed, so a failure leaves the
    // table as it was.
    auto** targets = static_cast<System::Object**>(GC_MALLOC_UNCOLLECTABLE(sizeof(System::Object*) * capacity));
    if (targets == nullptr)
        return false;
    std::memset(targets, 0, sizeof(System::Object*) * capacity);
    if (table.targets != nullptr)
    {
        std::memcpy(targets, table.targets, sizeof(System::Object*) * table.capacity);
        GC_FREE(table.targets);
    }
    table.targets = targets;
    table.kinds.resize(capacity, 0);
    table.capacity = capacity;
    return true;
}
} // namespace

uint32_t GCHandleNew(System::Object* object)
{
    EnsureCollector();
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    uint32_t slot;
    // Reuse starts only once more than 1024 slots are waiting, and takes the one freed longest
    // ago. Until then, fresh slots are handed out even though freed ones exist.
    if (table.freed.size() > kHandleReuseDelay)
    {
        slot = table.freed.front();
        table.freed.pop_front();
    }
    else
    {
        if (table.used == table.capacity && !Grow(table))
        {
            // When the table cannot grow, the reuse delay is given up. Only if no freed slot is
            // left does the call fail with 0.
            if (table.freed.empty())
                return 0;
            slot = table.freed.front();
            table.freed.pop_front();
        }
        else
            slot = table.used++;
    }
    table.targets[slot] = object;
    table.kinds[slot] = kGCHandlePinned + 1;
    ++table.inUse;
    // The low three bits hold the kind plus one, so even slot 0 gives a handle other than 0, which
    // stands for failure. Slot 5 is stored as 40 plus those bits.
    return (slot << 3) | (kGCHandlePinned + 1);
}

System::Object* GCHandleGetTarget(uint32_t handle)
{
    HandleTable& table = Handles();
    uint32_t slot = handle >> 3;
    uint32_t kind = handle & 7;
    std::lock_guard<std::mutex> lock(table.mutex);
    // The handle's kind must match the slot's. A freed slot has kind 0, so an old handle to it
    // gives null.
    if (kind == 0 || slot >= table.used || table.kinds[slot] != kind)
        return nullptr;
    return table.targets[slot];
}

void GCHandleFree(uint32_t handle)
{
    HandleTable& table = Handles();
    uint32_t slot = handle >> 3;
    uint32_t kind = handle & 7;
    std::lock_guard<std::mutex> lock(table.mutex);
    // This also catches a handle that was already freed, which would otherwise put its slot in the
    // queue twice and later give it to two owners.
    if (kind == 0 || slot >= table.used || table.kinds[slot] != kind)
        return;
    table.targets[slot] = nullptr;
    table.kinds[slot] = 0;
    --table.inUse;
    table.freed.push_back(slot);
}

size_t GCHandleCountInUse()
{
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.inUse;
}

// ---- Managed exceptions ----------------------------------------------------------------------

ManagedException::ManagedException(System::Exception* exception) : m_Handle(GCHandleNew(exception)) {}

// The copy takes a handle of its own, because each destructor frees the one it holds. Sharing one
// would leave the surviving copy without its exception.
ManagedException::ManagedException(const ManagedException& other) : m_Handle(GCHandleNew(other.Get())) {}

ManagedException::~ManagedException()
{
    GCHandleFree(m_Handle);
}

System::Exception* ManagedException::Get() const
{
    return static_cast<System::Exception*>(GCHandleGetTarget(m_Handle));
}

// Never returns. The stack trace is filled in only if it is missing, so raising the same object
// again keeps the place where it was first raised.
void Raise(System::Exception* exception)
{
    if (exception == nullptr)
        RaiseNullReference();
    if (exception->m_StackTrace == nullptr)
        exception->m_StackTrace = System::String::New(CurrentStackTrace().c_str());
    throw ManagedException(exception);
}

System::Exception* MakeException(const char* nameSpace, const char* name, const char* message)
{
    return ExceptionFromName(nullptr, nameSpace, name, message);
}

// An unknown name, or a class that is not an exception, falls back to System.Exception with the
// message intact. Null is returned only when the object cannot be allocated.
System::Exception* ExceptionFromName(const Image* image, const char* nameSpace, const char* name, const char* message)
{
    Class* klass = ClassFromName(image != nullptr ? image : GetCorlib(), nameSpace, name);
    Class* exceptionClass = System::Exception::StaticClass();
    if (klass == nullptr || !ClassDerivesFrom(klass, exceptionClass))
        klass = exceptionClass;
    auto* exception = static_cast<System::Exception*>(ObjectNew(klass));
    if (exception == nullptr)
        return nullptr;
    // The constructor runs before the message is set, so it cannot overwrite the message.
    ObjectConstruct(exception);
    exception->m_Message = System::String::New(message != nullptr ? message : "");
    return exception;
}

void RaiseByName(const char* nameSpace, const char* name, const char* message)
{
    System::Exception* exception = MakeException(nameSpace, name, message);
    // Passing null on to Raise would raise a null reference exception, which leads back here and
    // could repeat without end when memory is exhausted.
    if (exception == nullptr)
        throw std::bad_alloc();
    Raise(exception);
}

void RaiseNullReference(const char* message)
{
    RaiseByName("System", "NullReferenceException", message);
}
void RaiseArgument(const char* message)
{
    RaiseByName("System", "ArgumentException", message);
}
void RaiseArgumentNull(const char* paramName)
{
    std::string message = std::string("Value cannot be null.\nParameter name: ") + paramName;
    RaiseByName("System", "ArgumentNullException", message.c_str());
}
void RaiseArgumentOutOfRange(const char* paramName)
{
    std::string message = std::string("Argument is out of range.\nParameter name: ") + paramName;
    RaiseByName("System", "ArgumentOutOfRangeException", message.c_str());
}
void RaiseInvalidOperation(const char* message)
{
    RaiseByName("System", "InvalidOperationException", message);
}
void RaiseIndexOutOfRange()
{
    RaiseByName("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
}
void RaiseInvalidCast(const char* message)
{
    RaiseByName("System", "InvalidCastException", message);
}
// A null class on either side appears as "?" in the message rather than being dereferenced.
void RaiseInvalidCastTo(const Class* from, const Class* to)
{
    std::string message = "Unable to cast object of type '" + (from != nullptr ? from->fullName : std::string("?")) +
                          "' to type '" + (to != nullptr ? to->fullName : std::string("?")) + "'.";
    RaiseInvalidCast(message.c_str());
}
void RaiseNotSupported(const char* message)
{
    RaiseByName("System", "NotSupportedException", message);
}
void RaiseOutOfMemory()
{
    RaiseByName("System", "OutOfMemoryException", "Out of memory.");
}

// ---- Internal calls ---------------------------------------------------------------------------

namespace
{
struct InternalCallTable
{
    std::mutex mutex;
    // The transparent comparison lets a string_view be looked up without building a std::string
    // for each search.
    std::map<std::string, InternalCallFunction, std::less<>> functions;
};
InternalCallTable& InternalCalls()
{
    static InternalCallTable table;
    return table;
}
} // namespace

void RegisterInternalCall(const char* name, InternalCallFunction function)
{
    if (name == nullptr)
        return;
    InternalCallTable& table = InternalCalls();
    std::lock_guard<std::mutex> lock(table.mutex);
    // A later registration under the same name replaces the earlier one.
    table.functions[name] = function;
}

InternalCallFunction LookupInternalCallFunction(const char* name)
{
    if (name == nullptr)
        return InternalCallFunction{};
    InternalCallTable& table = InternalCalls();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::string_view text(name);
    auto it = table.functions.find(text);
    // The full text is tried first, so an entry with a signature wins over one without.
    // "Ns.A::F(int)" falls back to "Ns.A::F", but a search for the bare name does not find an
    // entry registered with a signature.
    if (it != table.functions.end())
        return it->second;
    size_t paren = text.find('(');
    if (paren == std::string_view::npos)
        return InternalCallFunction{};
    it = table.functions.find(text.substr(0, paren));
    return it != table.functions.end() ? it->second : InternalCallFunction{};
}

namespace
{
// Constant-initialised, so it is ready before any static initialiser that adds to it runs.
const InternalCallRequest* g_InternalCallRequests = nullptr;
}

// Links the caller's own object in at the front without copying it, so the object must live as
// long as the list is used. The newest request comes first. The constant result lets the call
// serve as the initialiser of a variable.
bool NoteInternalCallRequest(InternalCallRequest& request)
{
    request.next = g_InternalCallRequests;
    g_InternalCallRequests = &request;
    return true;
}

const InternalCallRequest* GetInternalCallRequests()
{
    return g_InternalCallRequests;
}

const void* LookupInternalCall(const char* name)
{
    return LookupInternalCallFunction(name).address;
}

const void* ResolveInternalCall(const char* name, const std::type_info& form)
{
    const InternalCallFunction function = LookupInternalCallFunction(name);
    // A null name also ends here, because its lookup gives an empty result. The code below can
    // therefore build a string from the name.
    if (function.address == nullptr)
        RaiseByName("System", "MissingMethodException", name != nullptr ? name : "");
    // A caller whose parameters or result differ in kind or size from the native
    // function's would read what the function never wrote: refused, never called.
    if (function.form == nullptr || *function.form != form)
        RaiseByName("System", "MissingMethodException",
                    (std::string(name) + ": the native function takes other parameters").c_str());
    return function.address;
}

// For memory that came from malloc. Blocks from the GCAlloc functions belong to the collector and
// must not be passed here.
void Free(void* memory)
{
    std::free(memory);
}
} // namespace aot
