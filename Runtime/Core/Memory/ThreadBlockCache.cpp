/*
 * Serves small blocks from per-thread free lists without a lock, and moves slots between those
 * lists and a shared depot, or carves them from 64 KiB spans, under m_Mutex. A two-level registry
 * maps an address to a word holding its span, owning cache and size class, from which Free and
 * Owns judge a pointer. Each thread counts its bytes and blocks in its own record, and Detach
 * folds those counts into retired totals. Budgets send a growing thread through RebalanceLocked
 * before the recorded peak is outrun. Spans go back to the C library only in the destructor, and
 * one with a block still in use is left in place.
 */
#include "Runtime/Core/Memory/ThreadBlockCache.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Core/Memory/AllocationHeader.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TALVO_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TALVO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TALVO_POISON(p, n) ((void)(p), (void)(n))
#define TALVO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// A span's own header, read only under its cache's lock: what frees and lookups
// need is in the span's registry word.
struct ThreadBlockCache::Span
{
    Span* next;
    uint32_t slotSize;
    uint32_t slotCount;
    uint32_t sizeClass;
    // Used only by the destructor, which counts here the slots it finds on free lists.
    uint32_t freeSeen;
    // Header of the first slot, not its data; slots follow each other from here without gaps.
    char* first;
};

// One thread's share of one cache. The bins belong to that thread and are changed without the
// lock, so other threads may read only the atomics. Freed by the thread, never by the cache's
// destructor.
struct ThreadBlockCache::ThreadRecord
{
    struct Bin
    {
        char* head;
        uint32_t count;
        // Free passes slots on once count exceeds this; Refill and Flush both aim for half of it.
        uint32_t limit;
    };

    // Null once the cache has gone. It also tells a stale record from a current one when a later
    // cache gets the same slot.
    std::atomic<ThreadBlockCache*> owner;
    ThreadRecord* next;
    // Written only by the record's thread; read by anyone under the cache's lock.
    std::atomic<int64_t> allocated;
    // Like allocated, this can go below zero: a block counts up on the thread that allocates it
    // and down on the one that frees it. If A allocates 100 bytes and B frees them, A holds +100
    // and B -100; only the sum means anything.
    std::atomic<int64_t> blocks;
    // Set under the cache's lock; the thread folds once its bytes pass it.
    std::atomic<int64_t> budget;
    Bin bins[kClassCount];
};

namespace
{
using Span = ThreadBlockCache::Span;
using ThreadRecord = ThreadBlockCache::ThreadRecord;

constexpr size_t kSpanHeaderSize = 64;
constexpr unsigned kSpanShift = 16;
constexpr unsigned kLeafBits = 16;
constexpr unsigned kAddressBits = 47;
// 47 - 16 - 16 = 15 bits, so the root has 32768 entries, and each leaf has 65536 words covering 4
// GiB of addresses.
constexpr unsigned kRootBits = kAddressBits - kSpanShift - kLeafBits;
static_assert((size_t(1) << kSpanShift) == ThreadBlockCache::kSpanSize);
static_assert(sizeof(Span) <= kSpanHeaderSize);

// The registry word of every 64 KiB address granule, for all caches: the span's
// address, the owning cache's slot + 1 (0 once its cache has gone) and the size
// class, so that a free can tell its own blocks without touching the span. Leaves
// are made on first use and kept for the process, so a lookup needs no lock.
std::atomic<std::atomic<uintptr_t>*> s_SpanRoot[size_t(1) << kRootBits];
// Bit n is set while some cache holds slot n.
std::atomic<uint32_t> s_UsedCacheSlots{0};

constexpr unsigned kOwnerShift = 5;
constexpr uintptr_t kFieldMask = 31;
// Both fields are 5 bits wide: a class goes up to 31, and an owner is stored as slot + 1, so a
// slot may go up to 30.
static_assert(ThreadBlockCache::kClassCount <= 32 && ThreadBlockCache::kMaxCaches < 32);

struct ClassGeometry
{
    uint32_t slotSize;
    uint32_t slotCount;
    // floor(2^32 / slotSize) + 1: the slot index of an offset by one multiplication,
    // exact for every offset inside a span.
    uint32_t magic;
};

// Worked out at compile time. A slotSize of 48, for instance, gives (65536 - 64) / 48 = 1364 slots
// and a magic of 89478485 + 1.
constexpr std::array<ClassGeometry, ThreadBlockCache::kClassCount> kGeometry = [] {
    std::array<ClassGeometry, ThreadBlockCache::kClassCount> geometry{};
    for (int c = 0; c < ThreadBlockCache::kClassCount; ++c)
    {
        const uint32_t slot = static_cast<uint32_t>(ThreadBlockCache::ClassSize(c) + ThreadBlockCache::kSlotHeaderSize);
        geometry[static_cast<size_t>(c)] = {slot, static_cast<uint32_t>((ThreadBlockCache::kSpanSize - kSpanHeaderSize) / slot),
                                            static_cast<uint32_t>((uint64_t(1) << 32) / slot + 1)};
    }
    return geometry;
}();

// Indexed by a cache's m_Slot. The initial-exec model reaches the array at a fixed offset from the
// thread pointer, without a lookup call on each allocation; in a shared library it draws on the
// limited static TLS space.
thread_local ThreadRecord* t_Records[ThreadBlockCache::kMaxCaches] __attribute__((tls_model("initial-exec")));
// Set while the thread's own clean-up runs: blocks freed then go to the depot.
thread_local bool t_Exiting __attribute__((tls_model("initial-exec")));

// Spans are aligned to 64 KiB, so the low 16 address bits are zero and can carry the fields. A
// span at 0x7f0000120000 with owner slot 2 and class 7 gives 0x7f0000120000 | (3 << 5) | 7 =
// 0x7f0000120067. An ownerSlot of -1 stores 0, which no cache holding a slot matches.
uintptr_t SpanWord(const Span* span, int ownerSlot, uint32_t sizeClass)
{
    return reinterpret_cast<uintptr_t>(span) | (static_cast<uintptr_t>(ownerSlot + 1) << kOwnerShift) | sizeClass;
}
Span* SpanOf(uintptr_t word)
{
    return reinterpret_cast<Span*>(word & ~(ThreadBlockCache::kSpanSize - 1));
}
int OwnerSlotOf(uintptr_t word)
{
    return static_cast<int>((word >> kOwnerShift) & kFieldMask) - 1;
}
int ClassOfWord(uintptr_t word)
{
    return static_cast<int>(word & kFieldMask);
}

// 0 when p lies in no span.
uintptr_t FindSpan(const void* p)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    // Higher addresses would index past the end of s_SpanRoot.
    if ((a >> kAddressBits) != 0)
        return 0;
    // For 0x7f0000123456 the granule is 0x7f000012: root entry 0x7f00, leaf entry 0x0012.
    const uintptr_t granule = a >> kSpanShift;
    std::atomic<uintptr_t>* leaf = s_SpanRoot[granule >> kLeafBits].load(std::memory_order_acquire);
    if (leaf == nullptr)
        return 0;
    return leaf[granule & ((uintptr_t(1) << kLeafBits) - 1)].load(std::memory_order_acquire);
}

// Unlike FindSpan, makes a missing leaf. Null means that the address is out of range or that no
// leaf could be allocated.
std::atomic<uintptr_t>* SpanEntry(const void* p)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if ((a >> kAddressBits) != 0)
        return nullptr;
    const uintptr_t granule = a >> kSpanShift;
    std::atomic<std::atomic<uintptr_t>*>& rootEntry = s_SpanRoot[granule >> kLeafBits];
    std::atomic<uintptr_t>* leaf = rootEntry.load(std::memory_order_acquire);
    if (leaf == nullptr)
    {
        // Zeroed memory is a leaf of empty words.
        auto* made = static_cast<std::atomic<uintptr_t>*>(std::calloc(size_t(1) << kLeafBits, sizeof(std::atomic<uintptr_t>)));
        if (made == nullptr)
            return nullptr;
        // Two threads, even of different caches, may race to make the same leaf. The loser's
        // failed exchange loads the winner's leaf into leaf, so its own copy can be dropped.
        if (rootEntry.compare_exchange_strong(leaf, made, std::memory_order_acq_rel))
            leaf = made;
        else
            std::free(made);
    }
    return &leaf[granule & ((uintptr_t(1) << kLeafBits) - 1)];
}

// A free slot: gap length 0 where a live block has 8, and the next free slot where
// the size word goes. Only the slot's data is poisoned, never its header.
char* NextFree(const char* slot)
{
    char* next;
    std::memcpy(&next, slot + 8, sizeof(next));
    return next;
}

// Overwrites the size word, so a caller that needs the block's size must read it first.
void MarkFree(char* slot, char* next)
{
    const uint32_t gap = 0;
    std::memcpy(slot + 4, &gap, 4);
    std::memcpy(slot + 8, &next, sizeof(next));
}

// A second free of the same pointer finds the gap length 0 that MarkFree left, and is turned down.
bool IsLiveSlot(const char* slot)
{
    uint32_t gap;
    std::memcpy(&gap, slot + 4, 4);
    return gap == 8;
}

// The slot a pointer starts the data of, or null.
char* SlotOf(uintptr_t word, const void* p)
{
    const ClassGeometry& geometry = kGeometry[static_cast<size_t>(ClassOfWord(word))];
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = reinterpret_cast<uintptr_t>(SpanOf(word)) + kSpanHeaderSize + ThreadBlockCache::kSlotHeaderSize;
    // Without this, a pointer into the span header would wrap around in the unsigned subtraction
    // below.
    if (a < first)
        return nullptr;
    const uint64_t offset = a - first;
    // With a slotSize of 48, offset 96 gives 96 * 89478486 >> 32 = 2, and 2 * 48 = 96 is accepted.
    // Offset 100 also gives 2, but 96 != 100, so a pointer into the middle of a block is refused.
    const uint64_t index = (offset * geometry.magic) >> 32;
    if (index >= geometry.slotCount || index * geometry.slotSize != offset)
        return nullptr;
    return reinterpret_cast<char*>(a - ThreadBlockCache::kSlotHeaderSize);
}

// About 32 KiB of slots for each class, held between 8 and 256: slots of 64 bytes would give 512
// and get 256, slots of 1024 get 32, and slots of 8192 would give 4 and get 8.
uint32_t BinLimit(int sizeClass)
{
    const size_t slot = ThreadBlockCache::ClassSize(sizeClass) + ThreadBlockCache::kSlotHeaderSize;
    size_t limit = 32 * 1024 / slot;
    limit = limit < 8 ? 8 : limit > 256 ? 256 : limit;
    return static_cast<uint32_t>(limit);
}
} // namespace

// Hands the thread's records back when it ends without a ThreadCleanup.
struct ThreadExitHook
{
    bool armed = false;
    ~ThreadExitHook()
    {
        // Set before any record is given back: destructors that run later on this thread may still
        // free blocks, and a record attached then would have no hook left to return it.
        t_Exiting = true;
        for (ThreadRecord*& record : t_Records)
        {
            if (record == nullptr)
                continue;
            if (ThreadBlockCache* owner = record->owner.load(std::memory_order_acquire))
                owner->Detach(record);
            else
                std::free(record);
            record = nullptr;
        }
    }
};

namespace
{
thread_local ThreadExitHook t_ExitHook;
}

ThreadBlockCache::ThreadBlockCache(const std::atomic<size_t>& baseAllocated, std::atomic<size_t>& peak, bool enabled)
    : m_BaseAllocated(baseAllocated), m_Peak(peak)
{
    if (!enabled)
        return;
    uint32_t used = s_UsedCacheSlots.load(std::memory_order_relaxed);
    for (;;)
    {
        if (used == (uint32_t(1) << kMaxCaches) - 1)
            return; // every slot taken: this allocator runs without the cache
        // The lowest clear bit is the lowest free slot: used = 0b1011 gives slot 2. If another
        // cache changes the mask meanwhile, the exchange reloads used and the loop picks again.
        const int slot = __builtin_ctz(~used);
        if (s_UsedCacheSlots.compare_exchange_weak(used, used | (uint32_t(1) << slot), std::memory_order_acq_rel))
        {
            m_Slot = slot;
            return;
        }
    }
}

ThreadBlockCache::~ThreadBlockCache()
{
    if (m_Slot < 0)
        return;
    // The lock does not hold off threads working on their own bins, so no thread may be allocating
    // or freeing through this cache by now.
    Mutex::AutoLock lock(m_Mutex);
    // Threads still holding records keep them until they end; the records no longer
    // lead here. Their lists count as free below.
    auto countFree = [](char* slot) {
        for (; slot != nullptr; slot = NextFree(slot))
            SpanOf(FindSpan(slot))->freeSeen++;
    };
    for (ThreadRecord* record = m_Records; record != nullptr; record = record->next)
    {
        record->owner.store(nullptr, std::memory_order_release);
        for (ThreadRecord::Bin& bin : record->bins)
            countFree(bin.head);
    }
    // All counting must be done before the loop below, because countFree finds a slot's span
    // through the registry words which that loop clears or rewrites.
    for (int c = 0; c < kClassCount; ++c)
        countFree(m_Depot[c]);
    for (Span* span = m_Spans; span != nullptr;)
    {
        Span* next = span->next;
        uint32_t uncarved = 0;
        for (int c = 0; c < kClassCount; ++c)
        {
            // Slots not yet carved are on no list and so were not counted as free. Only the span
            // its class is currently carving can hold the carve pointer.
            if (m_CarveNext[c] >= span->first && m_CarveNext[c] < span->first + size_t(span->slotCount) * span->slotSize)
                uncarved = static_cast<uint32_t>((m_CarveEnd[c] - m_CarveNext[c]) / span->slotSize);
        }
        // Of 1364 slots with 364 uncarved and 990 seen free, 10 are still in use: 1354 != 1364, so
        // the span stays.
        if (span->freeSeen + uncarved == span->slotCount)
        {
            // Cleared before std::free, since the address may at once become another cache's span,
            // whose new word a later store would wipe out.
            SpanEntry(span)->store(0, std::memory_order_release);
            TALVO_UNPOISON(span, kSpanSize);
            std::free(span);
        }
        else
        {
            // Live blocks stay readable; no cache takes them as its own again.
            SpanEntry(span)->store(SpanWord(span, -1, span->sizeClass), std::memory_order_release);
        }
        span = next;
    }
    // Last, after the spans' words have been changed: a new cache given this slot earlier would
    // take the old blocks for its own.
    s_UsedCacheSlots.fetch_and(~(uint32_t(1) << m_Slot), std::memory_order_acq_rel);
}

// The cache must hold a slot, as m_Slot indexes t_Records directly. Returns null when the thread
// is exiting or when memory for a record or a span cannot be had.
void* ThreadBlockCache::Allocate(size_t size)
{
    ThreadRecord* record = t_Records[m_Slot];
    if (record == nullptr || record->owner.load(std::memory_order_relaxed) != this) [[unlikely]]
    {
        record = Attach();
        if (record == nullptr)
            return nullptr;
    }
    const int sizeClass = ClassOf(size);
    ThreadRecord::Bin& bin = record->bins[sizeClass];
    if (bin.head == nullptr && Refill(*record, sizeClass) == nullptr) [[unlikely]]
        return nullptr;
    char* slot = bin.head;
    bin.head = NextFree(slot);
    --bin.count;
    void* p = AllocationHeader::Place(slot, size, 16);
    // Just the requested bytes are opened; the rest of the slot stays poisoned, so that
    // AddressSanitizer reports an overrun inside it.
    TALVO_UNPOISON(p, size);

    const int64_t allocated = record->allocated.load(std::memory_order_relaxed) + static_cast<int64_t>(size);
    // A plain load and store is enough, because no other thread writes these counters, and it
    // saves an atomic read-modify-write on each call.
    record->allocated.store(allocated, std::memory_order_relaxed);
    record->blocks.store(record->blocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (allocated > record->budget.load(std::memory_order_relaxed)) [[unlikely]]
        Fold(*record);
    return p;
}

ThreadBlockCache::Ownership ThreadBlockCache::Owns(const void* p) const
{
    const uintptr_t word = FindSpan(p);
    if (word == 0)
        return Ownership::NotInCache;
    if (OwnerSlotOf(word) != m_Slot)
        return Ownership::NotLive;
    const char* slot = SlotOf(word, p);
    return slot != nullptr && IsLiveSlot(slot) ? Ownership::Live : Ownership::NotLive;
}

// Returns Live when the block has been taken back; any other result leaves it untouched. The slot
// goes to the freeing thread's bin, whichever thread allocated it. Like Allocate, needs a cache
// that holds a slot.
ThreadBlockCache::Ownership ThreadBlockCache::Free(void* p)
{
    const uintptr_t word = FindSpan(p);
    if (word == 0)
        return Ownership::NotInCache;
    if (OwnerSlotOf(word) != m_Slot)
        return Ownership::NotLive;
    char* slot = SlotOf(word, p);
    if (slot == nullptr || !IsLiveSlot(slot))
        return Ownership::NotLive;
    // Read before MarkFree puts the list link over the size word.
    const int64_t size = static_cast<int64_t>(AllocationHeader::Size(p));
    const int sizeClass = ClassOfWord(word);
    TALVO_POISON(p, kGeometry[static_cast<size_t>(sizeClass)].slotSize - kSlotHeaderSize);

    ThreadRecord* record = t_Records[m_Slot];
    if (record == nullptr || record->owner.load(std::memory_order_relaxed) != this) [[unlikely]]
        record = t_Exiting ? nullptr : Attach();
    if (record == nullptr) [[unlikely]]
    {
        // No list of its own on this thread: straight to the depot.
        Mutex::AutoLock lock(m_Mutex);
        MarkFree(slot, m_Depot[sizeClass]);
        m_Depot[sizeClass] = slot;
        ++m_DepotCount[sizeClass];
        // With no record to charge, the block is taken off the retired totals, which keeps the sum
        // in TotalsLocked right.
        m_RetiredAllocated -= size;
        m_RetiredBlocks -= 1;
        return Ownership::Live;
    }
    ThreadRecord::Bin& bin = record->bins[sizeClass];
    MarkFree(slot, bin.head);
    bin.head = slot;
    ++bin.count;
    record->allocated.store(record->allocated.load(std::memory_order_relaxed) - size, std::memory_order_relaxed);
    record->blocks.store(record->blocks.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    // With a limit of 32, the 33rd slot sends 17 to the depot and keeps 16, so a thread that frees
    // and allocates in turn does not take the lock each time.
    if (bin.count > bin.limit) [[unlikely]]
        Flush(*record, sizeClass);
    return Ownership::Live;
}

// Makes this thread's record for the cache and puts it in t_Records. Null while the thread exits
// or when memory runs out; Free then falls back to the depot and Allocate fails.
ThreadRecord* ThreadBlockCache::Attach()
{
    if (t_Exiting)
        return nullptr;
    ThreadRecord*& entry = t_Records[m_Slot];
    if (entry != nullptr)
    {
        // Left by a cache that has gone since and had this slot before.
        if (entry->owner.load(std::memory_order_acquire) != nullptr)
            return nullptr;
        // The old cache's destructor only cleared owner, leaving the memory for this thread to
        // free.
        std::free(entry);
        entry = nullptr;
    }
    auto* record = static_cast<ThreadRecord*>(std::calloc(1, sizeof(ThreadRecord)));
    if (record == nullptr)
        return nullptr;
    for (int c = 0; c < kClassCount; ++c)
        record->bins[c].limit = BinLimit(c);
    record->owner.store(this, std::memory_order_relaxed);
    // Touching t_ExitHook is what gets it constructed on this thread, and with that its destructor
    // run at thread exit. The value itself is not read.
    t_ExitHook.armed = true;
    {
        Mutex::AutoLock lock(m_Mutex);
        record->next = m_Records;
        m_Records = record;
        ++m_RecordCount;
        // One more thread makes every share smaller, so all budgets are dealt out again; the new
        // record gets its first one here.
        RebalanceLocked();
    }
    entry = record;
    return record;
}

// Must run on the record's own thread, since it empties the bins. The record is freed at the end,
// so both callers clear their t_Records entry afterwards.
void ThreadBlockCache::Detach(ThreadRecord* record)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        for (int c = 0; c < kClassCount; ++c)
        {
            ThreadRecord::Bin& bin = record->bins[c];
            while (bin.head != nullptr)
            {
                char* slot = bin.head;
                bin.head = NextFree(slot);
                MarkFree(slot, m_Depot[c]);
                m_Depot[c] = slot;
                ++m_DepotCount[c];
            }
            bin.count = 0;
        }
        // The record's counts, negative ones included, move to the retired totals in the same
        // locked section that unlinks it, so GetTotals never misses them or counts them twice.
        m_RetiredAllocated += record->allocated.load(std::memory_order_relaxed);
        m_RetiredBlocks += record->blocks.load(std::memory_order_relaxed);
        for (ThreadRecord** link = &m_Records; *link != nullptr; link = &(*link)->next)
        {
            if (*link == record)
            {
                *link = record->next;
                --m_RecordCount;
                break;
            }
        }
    }
    std::free(record);
}

// Gives the record back before the thread ends. The thread may go on using the cache: its next
// Allocate or Free finds an empty entry and attaches again.
void ThreadBlockCache::ThreadCleanup()
{
    if (m_Slot < 0)
        return;
    ThreadRecord*& entry = t_Records[m_Slot];
    if (entry == nullptr || entry->owner.load(std::memory_order_acquire) != this)
        return;
    Detach(entry);
    entry = nullptr;
}

// Called with an empty bin. Takes half a limit of slots, from the depot first and then by carving,
// so freed slots are reused before new memory is touched. If memory runs out midway, the slots
// already gathered still serve; null means there were none.
char* ThreadBlockCache::Refill(ThreadRecord& record, int sizeClass)
{
    ThreadRecord::Bin& bin = record.bins[sizeClass];
    const uint32_t batch = bin.limit / 2;
    Mutex::AutoLock lock(m_Mutex);
    while (bin.count < batch && m_Depot[sizeClass] != nullptr)
    {
        char* slot = m_Depot[sizeClass];
        m_Depot[sizeClass] = NextFree(slot);
        --m_DepotCount[sizeClass];
        MarkFree(slot, bin.head);
        bin.head = slot;
        ++bin.count;
    }
    const size_t slotSize = ClassSize(sizeClass) + kSlotHeaderSize;
    while (bin.count < batch)
    {
        // A new span is made only when the current one is fully carved, so replacing the carve
        // pointers loses no slots.
        if (m_CarveNext[sizeClass] == m_CarveEnd[sizeClass] && !CarveSpan(sizeClass))
            break;
        char* slot = m_CarveNext[sizeClass];
        m_CarveNext[sizeClass] += slotSize;
        MarkFree(slot, bin.head);
        bin.head = slot;
        ++bin.count;
    }
    return bin.head;
}

void ThreadBlockCache::Flush(ThreadRecord& record, int sizeClass)
{
    ThreadRecord::Bin& bin = record.bins[sizeClass];
    const uint32_t keep = bin.limit / 2;
    Mutex::AutoLock lock(m_Mutex);
    while (bin.count > keep)
    {
        char* slot = bin.head;
        bin.head = NextFree(slot);
        --bin.count;
        MarkFree(slot, m_Depot[sizeClass]);
        m_Depot[sizeClass] = slot;
        ++m_DepotCount[sizeClass];
    }
}

// Runs under the lock that Refill holds. On failure nothing has changed except that a registry
// leaf may have been added.
bool ThreadBlockCache::CarveSpan(int sizeClass)
{
    // Alignment equal to the size puts the span in exactly one granule, so one registry word
    // describes it and the word's low bits are free.
    char* memory = static_cast<char*>(std::aligned_alloc(kSpanSize, kSpanSize));
    if (memory == nullptr)
        return false;
    std::atomic<uintptr_t>* entry = SpanEntry(memory);
    if (entry == nullptr)
    {
        std::free(memory);
        return false;
    }
    Span* span = new (memory) Span{};
    span->next = m_Spans;
    span->slotSize = kGeometry[static_cast<size_t>(sizeClass)].slotSize;
    span->slotCount = kGeometry[static_cast<size_t>(sizeClass)].slotCount;
    span->sizeClass = static_cast<uint32_t>(sizeClass);
    span->first = memory + kSpanHeaderSize;
    m_Spans = span;
    for (uint32_t i = 0; i < span->slotCount; ++i)
        TALVO_POISON(span->first + size_t(i) * span->slotSize + kSlotHeaderSize, span->slotSize - kSlotHeaderSize);
    m_CarveNext[sizeClass] = span->first;
    m_CarveEnd[sizeClass] = span->first + size_t(span->slotCount) * span->slotSize;
    // Stored once the span header is filled in; the release pairs with the acquire in FindSpan. It
    // also comes before any slot of the span is handed out, so a free can find the owner.
    entry->store(SpanWord(span, m_Slot, static_cast<uint32_t>(sizeClass)), std::memory_order_release);
    return true;
}

// The caller holds the lock, which keeps the record list steady but not the counters: threads go
// on updating them, so the sum is exact only while they are idle.
ThreadBlockCache::Totals ThreadBlockCache::TotalsLocked() const
{
    Totals totals{m_RetiredAllocated, m_RetiredBlocks};
    for (const ThreadRecord* record = m_Records; record != nullptr; record = record->next)
    {
        totals.allocated += record->allocated.load(std::memory_order_relaxed);
        totals.blocks += record->blocks.load(std::memory_order_relaxed);
    }
    return totals;
}

ThreadBlockCache::Totals ThreadBlockCache::GetTotals() const
{
    if (m_Slot < 0)
        return {};
    Mutex::AutoLock lock(m_Mutex);
    return TotalsLocked();
}

// The peak takes the current total, and what is left below it is shared out as
// the threads' budgets, so that together they cannot pass it unseen.
void ThreadBlockCache::RebalanceLocked() const
{
    const size_t total = m_BaseAllocated.load(std::memory_order_relaxed) + static_cast<size_t>(TotalsLocked().allocated);
    size_t peak = m_Peak.load(std::memory_order_relaxed);
    // Only ever raises the peak. A failed exchange reloads peak, and the loop ends if someone else
    // has already stored as much.
    while (total > peak && !m_Peak.compare_exchange_weak(peak, total, std::memory_order_relaxed))
    {
    }
    if (total > peak)
        peak = total;
    if (m_RecordCount == 0)
        return;
    // With a peak of 1000, a total of 700 and 3 records, the share is 100: a thread at 250 gets a
    // budget of 350 and folds when it passes that. At the peak itself the share is 0, so a
    // thread's next net growth folds again.
    const int64_t share = static_cast<int64_t>((peak - total) / static_cast<size_t>(m_RecordCount));
    for (ThreadRecord* record = m_Records; record != nullptr; record = record->next)
        record->budget.store(record->allocated.load(std::memory_order_relaxed) + share, std::memory_order_relaxed);
}

// Takes the lock itself, so it must not be called with it held. One thread passing its budget
// leads to new budgets for all, which is why the record is not needed.
void ThreadBlockCache::Fold(ThreadRecord& /*record*/) const
{
    Mutex::AutoLock lock(m_Mutex);
    RebalanceLocked();
}

// Changes in m_BaseAllocated trigger no fold by themselves; calling this brings them into the peak
// and the budgets.
void ThreadBlockCache::NotePeak() const
{
    if (m_Slot < 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    RebalanceLocked();
}
