#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"

// The small-block front of a heap allocator. Blocks of up to kMaxBlockSize bytes at
// alignment 16 are slots of 64 KiB spans, one size class per span, and a thread
// takes and returns them through its own free lists without a lock or a locked
// instruction. Each slot keeps the allocator's block header (0xAA fill, gap length
// 8, (size << 1) | 1), so block sizes and raw starts read as for any other block.
//
// The allocator's figures stay exact: each thread counts its own bytes and blocks,
// and the figures add the counters of every thread when read. The peak is kept by
// giving each thread a budget; together the budgets never pass the peak, so an
// allocation within its thread's budget cannot make a new one, and only one that
// goes past it takes the lock to fold the counters.
//
// Spans come back to the system only with the cache: freed slots wait in the
// threads' lists and in a shared depot for the next block of their class. A
// thread's lists go to the depot at its ThreadCleanup or when it ends.
class ThreadBlockCache
{
public:
    static constexpr size_t kMaxBlockSize = 8192;
    static constexpr size_t kSlotHeaderSize = 16;
    static constexpr int kClassCount = 32;
    static constexpr size_t kSpanSize = 64 * 1024;
    // Per-block overhead the figures count, as for the allocator's other blocks.
    static constexpr size_t kBookKeepingPerBlock = 23;
    static constexpr int kMaxCaches = 16;

    struct ThreadRecord;
    struct Span;

    enum class Ownership
    {
        NotInCache, // not an address of any cache's spans
        Live,       // a live block of this cache
        NotLive,    // inside a span but not a live block of this cache
    };

    // baseAllocated and peak are the allocator's own figures: the peak is written
    // only here while the cache is enabled. A cache is enabled when asked and while
    // fewer than kMaxCaches others exist.
    ThreadBlockCache(const std::atomic<size_t>& baseAllocated, std::atomic<size_t>& peak, bool enabled);
    ~ThreadBlockCache();

    ThreadBlockCache(const ThreadBlockCache&) = delete;
    ThreadBlockCache& operator=(const ThreadBlockCache&) = delete;

    bool IsEnabled() const { return m_Slot >= 0; }
    static bool Serves(size_t size, size_t align) { return size <= kMaxBlockSize && align <= 16; }

    // Null when the cache cannot serve it (the caller takes its general path).
    void* Allocate(size_t size);
    // Ownership::NotInCache leaves p to the caller; NotLive means it was refused.
    Ownership Free(void* p);
    Ownership Owns(const void* p) const;

    // Returns the calling thread's lists to the depot and folds its counters.
    void ThreadCleanup();

    struct Totals
    {
        int64_t allocated = 0;
        int64_t blocks = 0;
    };
    // The counters of every thread, live and gone.
    Totals GetTotals() const;
    // Raises the peak to the current total (the caller changed the base figure).
    void NotePeak() const;

    static int ClassOf(size_t size)
    {
        if (size <= 128)
            return size == 0 ? 0 : static_cast<int>((size - 1) >> 4);
        // Four classes per doubling above 128 bytes.
        const int log = 63 - __builtin_clzll(size - 1);
        const int quarter = static_cast<int>(((size - 1) >> (log - 2)) & 3);
        return 8 + (log - 7) * 4 + quarter;
    }
    static constexpr size_t ClassSize(int sizeClass)
    {
        if (sizeClass < 8)
            return static_cast<size_t>(sizeClass + 1) * 16;
        const int log = 7 + (sizeClass - 8) / 4;
        const int quarter = (sizeClass - 8) % 4;
        return (size_t(1) << log) + static_cast<size_t>(quarter + 1) * (size_t(1) << (log - 2));
    }

private:
    friend struct ThreadExitHook;

    ThreadRecord* Attach();
    void Detach(ThreadRecord* record);
    char* Refill(ThreadRecord& record, int sizeClass);
    void Flush(ThreadRecord& record, int sizeClass);
    bool CarveSpan(int sizeClass);
    void RebalanceLocked() const;
    Totals TotalsLocked() const;
    void Fold(ThreadRecord& record) const;

    int m_Slot = -1;
    const std::atomic<size_t>& m_BaseAllocated;
    std::atomic<size_t>& m_Peak;
    mutable Mutex m_Mutex;
    ThreadRecord* m_Records = nullptr;
    int m_RecordCount = 0;
    // Counters of threads that have gone.
    int64_t m_RetiredAllocated = 0;
    int64_t m_RetiredBlocks = 0;
    // Free slots shared between threads, and the uncarved rest of each class's span.
    char* m_Depot[kClassCount] = {};
    uint32_t m_DepotCount[kClassCount] = {};
    char* m_CarveNext[kClassCount] = {};
    char* m_CarveEnd[kClassCount] = {};
    Span* m_Spans = nullptr;
};
