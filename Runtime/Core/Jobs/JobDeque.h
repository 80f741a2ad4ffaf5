#pragma once

#include <atomic>
#include <cstdint>

// A fixed-size work-stealing deque of pointers: one owner thread pushes and pops at
// the bottom (last in, first out, so it keeps working on what is warm in its cache),
// any thread steals from the top (oldest first), up to kMaxSteal items with one
// compare-exchange. The owner's push is a plain store and a release store; its pop is
// plain while at least kMaxSteal items lie between it and the top, which no theft can
// reach; nearer the top it takes the oldest item through the top like a thief. The top
// only grows, so a stale thief's exchange fails instead of taking a slot twice. Full
// deques refuse pushes: the caller keeps the item elsewhere.
template <class T, int kLog2Capacity = 10>
class WorkStealingDeque
{
public:
    static constexpr int64_t kCapacity = int64_t(1) << kLog2Capacity;
    // The most one theft takes. A thief that takes one job at a time off a thread that
    // schedules many pays a contended exchange of the top, and a read of the bottom the
    // owner keeps writing, per job; taking half of what it sees, up to this, pays them
    // once per batch.
    static constexpr int kMaxSteal = 8;

    WorkStealingDeque()
    {
        for (std::atomic<T*>& slot : m_Slots)
            slot.store(nullptr, std::memory_order_relaxed);
    }
    WorkStealingDeque(const WorkStealingDeque&) = delete;
    WorkStealingDeque& operator=(const WorkStealingDeque&) = delete;

    // Owner only. False when full.
    bool Push(T* item)
    {
        const int64_t bottom = m_Bottom.load(std::memory_order_relaxed);
        // The top only grows: the owner's last look at it bounds the fill from above,
        // so the thieves' line is read only when the deque may be full.
        if (bottom - m_OwnerTop >= kCapacity)
        {
            m_OwnerTop = m_Top.load(std::memory_order_acquire);
            if (bottom - m_OwnerTop >= kCapacity)
                return false;
        }
        m_Slots[bottom & kMask].store(item, std::memory_order_relaxed);
        m_Bottom.store(bottom + 1, std::memory_order_release);
        return true;
    }

    // Owner only: the newest item (the oldest when few are left), or null when empty.
    T* Pop()
    {
        // Only the owner adds items and the top only grows: a deque seen empty here
        // stays empty, so an idle owner's polls do not write the bottom's line, which
        // the thieves read.
        if (m_Top.load(std::memory_order_relaxed) >= m_Bottom.load(std::memory_order_relaxed))
            return nullptr;
        const int64_t bottom = m_Bottom.load(std::memory_order_relaxed) - 1;
        // Sequentially consistent store then load: a thief that read the old bottom
        // must have its exchange of the top ordered against the load below.
        m_Bottom.store(bottom, std::memory_order_seq_cst);
        int64_t top = m_Top.load(std::memory_order_seq_cst);
        // A theft whose exchange is still to come starts at this top and takes at most
        // kMaxSteal items: the newest is the owner's alone if it lies beyond them. (A
        // thief whose view of the bottom is older than pops made since cannot reach it
        // either: what it takes is bounded by the top, not by the bottom it read.)
        if (bottom - top >= kMaxSteal)
            return m_Slots[bottom & kMask].load(std::memory_order_relaxed);
        m_Bottom.store(bottom + 1, std::memory_order_relaxed);
        // Near the top: race the thieves for the oldest item, through the top.
        while (top <= bottom)
        {
            T* item = m_Slots[top & kMask].load(std::memory_order_relaxed);
            if (m_Top.compare_exchange_strong(top, top + 1, std::memory_order_seq_cst, std::memory_order_relaxed))
                return item;
        }
        return nullptr;
    }

    // Any thread: the oldest item, or null when empty or when another thread took it
    // first.
    T* Steal()
    {
        T* item = nullptr;
        return StealBatch(&item, 1) != 0 ? item : nullptr;
    }

    // Any thread: up to `most` (at most kMaxSteal) of the oldest items, half of those
    // it sees (rounded down) and at least one, oldest first into `out`. Returns how many
    // it took: 0 when empty or when another thread took them first. Of two or three
    // items it takes one: those are mostly a few large jobs (a sort's parts), which
    // spread best one per thread.
    int StealBatch(T** out, int most)
    {
        int64_t top = m_Top.load(std::memory_order_seq_cst);
        const int64_t bottom = m_Bottom.load(std::memory_order_seq_cst);
        if (top >= bottom)
            return 0;
        int64_t count = (bottom - top) / 2;
        if (count < 1)
            count = 1;
        if (count > most)
            count = most;
        if (count > kMaxSteal)
            count = kMaxSteal;
        for (int64_t i = 0; i < count; ++i)
            out[i] = m_Slots[(top + i) & kMask].load(std::memory_order_relaxed);
        if (!m_Top.compare_exchange_strong(top, top + count, std::memory_order_seq_cst, std::memory_order_relaxed))
            return 0;
        return static_cast<int>(count);
    }

    // A hint for thieves choosing whom to rob; may be stale.
    bool LooksEmpty() const
    {
        return m_Top.load(std::memory_order_relaxed) >= m_Bottom.load(std::memory_order_relaxed);
    }

private:
    static constexpr int64_t kMask = kCapacity - 1;

    // Thieves write the top, the owner the bottom: apart, so pushes do not bounce the
    // thieves' line.
    alignas(64) std::atomic<int64_t> m_Top{0};
    alignas(64) std::atomic<int64_t> m_Bottom{0};
    int64_t m_OwnerTop = 0;
    alignas(64) std::atomic<T*> m_Slots[kCapacity];
};
